#include "patcher/cli/InstallCommand.h"

#include "common/HostPath.h"
#include "common/Text.h"
#include "patcher/cli/KestrunCli.h"
#include "patcher/app/StartAction.h"
#include "patcher/engine/UProgressLog.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>
#include <istream>
#include <memory>
#include <ostream>
#include <unistd.h>

namespace kestrun::cli {

namespace {

namespace fs = std::filesystem;

std::string AbsolutePath(const std::string& path) { return path.empty() ? path : fs::absolute(path).string(); }

// ANSI colour of a log line on a terminal, by the line's colour.
std::string AnsiColour(const TLogLine& line) {
  std::string code;
  if (line.Color == kDebugColor) code = "34";
  if (line.Color == kErrorColor) code = "31";
  if (line.Color == kWarningColor) code = "33";
  if (line.Color == kStatusColor) code = "32";
  if (line.Bold) code = code.empty() ? "1" : "1;" + code;
  return code;
}

// Both log views print the line's plain form as it comes, so a script sees the run as it goes.
class TPrintedLog : public TLogView {
public:
  TPrintedLog(std::ostream& out, bool colour) : out_(out), colour_(colour) {}
  void Clear() override {}
  void AppendLine(const TLogLine& line) override {
    const std::string code = colour_ ? AnsiColour(line) : std::string();
    if (code.empty()) {
      out_ << line.PlainText() << '\n';
    } else {
      out_ << "\x1b[" << code << 'm' << line.PlainText() << "\x1b[0m\n";
    }
    out_.flush();
  }
  void ProcessEvents() override {}

private:
  std::ostream& out_;
  bool colour_;
};

class TCommandLineUi : public TStartActionUi {
public:
  TCommandLineUi(const TInstallOptions& options, std::ostream& out, const TTerminal& terminal, bool colour)
      : options_(options), out_(out), terminal_(terminal), log_(out, colour) {}

  void ShowWarningBox(const std::string& text) override { out_ << "Warning: " << text << std::endl; }
  void ShowInfoBox(const std::string& text) override { out_ << "Information: " << text << std::endl; }

  bool AskYesNo(const std::string& question) override {
    out_ << "Confirm: " << question;
    if (options_.Yes) {
      out_ << " Yes" << std::endl;
      return true;
    }
    if (std::optional<std::string> answer = Ask(" [y/N] ")) {
      return common::EqualsIgnoreCase(*answer, "y") || common::EqualsIgnoreCase(*answer, "yes");
    }
    out_ << " No (no terminal to ask; --yes answers Yes)" << std::endl;
    return false;
  }

  std::optional<std::string> ExecuteOpenFile(const TOpenFileRequest& request) override {
    out_ << request.Title;
    for (const std::string& pick : options_.Picks) {
      const size_t eq = pick.find('=');
      if (common::EqualsIgnoreCase(pick.substr(0, eq), request.FileName)) {
        const std::string path = AbsolutePath(pick.substr(eq + 1));
        out_ << ' ' << path << std::endl;
        return path;
      }
    }
    out_ << " cancelled (no --pick " << request.FileName << "=PATH)" << std::endl;
    return std::nullopt;
  }

  std::string BrowseForFolder(const std::string& title) override {
    out_ << title;
    if (options_.GameFolder) {
      const std::string folder = AbsolutePath(*options_.GameFolder);
      out_ << ' ' << folder << std::endl;
      return folder;
    }
    if (std::optional<std::string> answer = Ask(" ")) return AbsolutePath(std::string(common::Trim(*answer)));
    out_ << " cancelled (no --game-folder)" << std::endl;
    return {};
  }

  TLogView& RichLogView() override { return log_; }
  TLogView& PlainLogView() override { return log_; }
  void RunStarting(bool) override {}
  void StartActionEnded() override {}

private:
  // A line typed at the terminal after `prompt`, or nothing when there is no terminal to ask.
  std::optional<std::string> Ask(const std::string& prompt) {
    if (!terminal_.Interactive || terminal_.In == nullptr) return std::nullopt;
    out_ << prompt << std::flush;
    std::string answer;
    if (!std::getline(*terminal_.In, answer)) return std::string();
    return answer;
  }

  const TInstallOptions& options_;
  std::ostream& out_;
  const TTerminal& terminal_;
  TPrintedLog log_;
};

} // namespace

int InstallExitStatus(const TStartResult& result) {
  switch (result.Outcome) {
    case TStartOutcome::NotStarted:
      return kInstallNotStarted;
    case TStartOutcome::Failed:
      return kInstallFailed;
    case TStartOutcome::Finished:
      break;
  }
  if (result.ErrorCount > 0) return kInstallErrors;
  if (result.WarningCount > 0) return kInstallWarnings;
  return kInstallDone;
}

int RunInstall(const TInstallOptions& options, const std::string& executableFolder, std::ostream& out,
               std::ostream& err, const TTerminal& terminal) {
  for (const std::string& pick : options.Picks) {
    if (pick.find('=') == std::string::npos || pick.front() == '=') {
      err << "--pick expects NAME=PATH, got \"" << pick << "\"" << std::endl;
      return kExitUsage;
    }
  }
  bool colour = false;
  if (options.Color == "always") {
    colour = true;
  } else if (options.Color == "auto") {
    colour = terminal.OutputIsTerminal;
  } else if (options.Color != "never") {
    err << "--color expects auto, always or never, got \"" << options.Color << "\"" << std::endl;
    return kExitUsage;
  }

  const TCommandLineNames names = CommandLineNames(options.Files);
  TStartAction action(AbsolutePath(options.ProgramFolder.empty() ? executableFolder : options.ProgramFolder),
                      names.InstructionFileName, names.DescriptionFileName);
  TCommandLineUi ui(options, out, terminal, colour);
  try {
    // The window's start button is disabled when the instruction file or the description is missing.
    if (!action.FormShow(ui).StartEnabled) return kInstallNotStarted;
    const TStartResult result = action.BtnContinueClick(ui);
    if (result.SavedLog) out << "Log saved to " << *result.SavedLog << std::endl;
    return InstallExitStatus(result);
  } catch (const std::exception& failure) {
    out.flush();
    err << failure.what() << std::endl;
    return kInstallFailed;
  }
}

void RegisterInstallCommand(CLI::App& app, CommandContext& context) {
  auto options = std::make_shared<TInstallOptions>();
  auto gameFolder = std::make_shared<std::string>();
  CLI::App* command = app.add_subcommand(
      "install", "Run the patch engine as the window's start button does, the log printed as it is written.");
  command->add_option("--program-folder", options->ProgramFolder,
                      "The folder that holds \"kestrundata\" and receives \"backup\" and the log (default: the "
                      "folder of the executable)");
  CLI::Option* game = command->add_option("--game-folder", *gameFolder, "The answer to the game-folder picker");
  command->add_option("--pick", options->Picks, "NAME=PATH: the answer to the open-file dialog asked for file NAME")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  command->add_flag("--yes", options->Yes, "Answer Yes to the confirmation question");
  command->add_option("--color", options->Color, "Colour the log by level: auto, always or never")
      ->check(CLI::IsMember({"auto", "always", "never"}));
  command->add_option("FILES", options->Files, "[INSTRUCTIONS.ini [DESCRIPTION.rtf]], names inside kestrundata")
      ->expected(0, 2);
  command->callback([options, gameFolder, game, &context] {
    if (game->count() > 0) options->GameFolder = *gameFolder;
    // Questions are asked only on the process's own terminal, never through an in-process stream.
    const bool processOutput = &context.out == &std::cout;
    TTerminal terminal;
    terminal.OutputIsTerminal = processOutput && ::isatty(STDOUT_FILENO) == 1;
    terminal.Interactive = processOutput && ::isatty(STDIN_FILENO) == 1;
    terminal.In = &std::cin;
    context.status = RunInstall(*options, common::ProgramFolderOf(nullptr), context.out, context.err, terminal);
  });
}

} // namespace kestrun::cli
