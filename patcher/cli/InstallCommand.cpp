#include "patcher/cli/InstallCommand.h"

#include "common/CommandLine.h"
#include "common/HostPath.h"
#include "common/ModFolder.h"
#include "common/Text.h"
#include "patcher/app/DryRun.h"
#include "patcher/app/OpenedMod.h"
#include "patcher/app/StartAction.h"
#include "patcher/cli/KestrunCli.h"
#include "patcher/cli/UninstallCommand.h"
#include "patcher/engine/UProgressLog.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <istream>
#include <memory>
#include <sstream>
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

// The command's standard output. Each piece is flushed as it is written, so a script sees the run
// as it goes. A reader that goes away (a closed pipe) or a full disk does not stop the run: the
// first failure is kept, and nothing more is written.
class TOutput {
public:
  explicit TOutput(std::ostream& out) : out_(out) {}
  void Write(const std::string& text) {
    if (failed_) return;
    errno = 0;
    out_ << text << std::flush;
    if (!out_) {
      failed_ = true;
      reason_ = errno;
    }
  }
  bool Failed() const noexcept { return failed_; }
  // The system's reason for the failure, when it gave one.
  std::string Reason() const { return reason_ != 0 ? std::string(std::strerror(reason_)) : std::string(); }

private:
  std::ostream& out_;
  bool failed_ = false;
  int reason_ = 0;
};

// Both log views print the line's plain form as it comes.
class TPrintedLog : public TLogView {
public:
  TPrintedLog(TOutput& out, bool colour) : out_(out), colour_(colour) {}
  void Clear() override {}
  void AppendLine(const TLogLine& line) override {
    const std::string code = colour_ ? AnsiColour(line) : std::string();
    out_.Write(code.empty() ? line.PlainText() + '\n' : "\x1b[" + code + 'm' + line.PlainText() + "\x1b[0m\n");
  }
  void ProcessEvents() override {}

private:
  TOutput& out_;
  bool colour_;
};

class TCommandLineUi : public TStartActionUi {
public:
  TCommandLineUi(const TInstallOptions& options, TOutput& out, const TTerminal& terminal, bool colour)
      : options_(options), out_(out), terminal_(terminal), log_(out, colour) {}

  void ShowWarningBox(const std::string& text) override { out_.Write("Warning: " + text + "\n"); }
  void ShowInfoBox(const std::string& text) override { out_.Write("Information: " + text + "\n"); }

  bool AskYesNo(const std::string& question) override {
    out_.Write("Confirm: " + question);
    if (options_.Yes) {
      out_.Write(" Yes\n");
      return true;
    }
    if (std::optional<std::string> answer = Ask(" [y/N] ")) {
      return common::EqualsIgnoreCase(*answer, "y") || common::EqualsIgnoreCase(*answer, "yes");
    }
    out_.Write(" No (no terminal to ask; --yes answers Yes)\n");
    return false;
  }

  bool AskReinstall(const std::string& question) override {
    out_.Write("Confirm: " + question + (options_.Reinstall ? " Yes (--reinstall)\n" : " No (no --reinstall)\n"));
    return options_.Reinstall;
  }

  // Recovery is its own command line (--recover), so that a script sees the game put back before it
  // decides to install again.
  bool AskRecoverInterruptedRun(const std::string& question) override {
    out_.Write("Confirm: " + question + " No (--recover puts them back)\n");
    return false;
  }

  std::optional<std::string> ExecuteOpenFile(const TOpenFileRequest& request) override {
    out_.Write(request.Title);
    for (const std::string& pick : options_.Picks) {
      const size_t eq = pick.find('=');
      if (common::EqualsIgnoreCase(pick.substr(0, eq), request.FileName)) {
        const std::string path = AbsolutePath(pick.substr(eq + 1));
        out_.Write(' ' + path + '\n');
        return path;
      }
    }
    out_.Write(" cancelled (no --pick " + request.FileName + "=PATH)\n");
    return std::nullopt;
  }

  std::string BrowseForFolder(const TFolderRequest& request) override {
    out_.Write(request.Title);
    if (options_.GameFolder) {
      const std::string folder = AbsolutePath(*options_.GameFolder);
      out_.Write(' ' + folder + '\n');
      return folder;
    }
    if (!request.StartFolder.empty()) {
      out_.Write(' ' + request.StartFolder + " (found in " + request.FoundWhere + ")\n");
      return request.StartFolder;
    }
    if (std::optional<std::string> answer = Ask(" ")) return AbsolutePath(std::string(common::Trim(*answer)));
    out_.Write(" cancelled (no --game-folder)\n");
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
    out_.Write(prompt);
    std::string answer;
    if (!std::getline(*terminal_.In, answer)) return std::string();
    return answer;
  }

  const TInstallOptions& options_;
  TOutput& out_;
  const TTerminal& terminal_;
  TPrintedLog log_;
};

// The places the run looks for the game folder in, from the options.
common::TGameLookupPlaces LookupPlaces(const TInstallOptions& options) {
  common::TGameLookupPlaces places = common::TGameLookupPlaces::OfThisUser();
  if (!options.SteamFolders.empty()) {
    places.SteamFolders.clear();
    for (const std::string& folder : options.SteamFolders) places.SteamFolders.push_back(AbsolutePath(folder));
  }
  if (!options.WinePrefix.empty()) places.WinePrefix = AbsolutePath(options.WinePrefix);
  return places;
}

// Takes the install option the options name into `action`, or says why the run cannot start: the exit status
// then. A mod without install options, or with its instruction file named, needs none.
std::optional<int> ChooseInstallOption(const TInstallOptions& options, TStartAction& action, TOutput& output,
                                       std::ostream& err) {
  const TInstallOptionList list = ReadInstallOptions(action.DataFolder());
  for (const std::string& problem : list.Problems) err << problem << '\n';
  if (options.ListOptions) {
    output.Write(list.Options.empty() ? "This mod has no install options.\n"
                                      : "Install options (--option ID):\n" + InstallOptionLines(list));
    return kInstallDone;
  }
  if (!options.Option) {
    if (list.Options.empty() || !options.Files.empty()) return std::nullopt;
    err << "This mod can be installed in more than one way: choose one with --option ID:\n" << InstallOptionLines(list);
    return kExitUsage;
  }
  if (!options.Files.empty()) {
    err << "--option and an instruction file name exclude each other" << std::endl;
    return kExitUsage;
  }
  const TInstallOption* option = FindInstallOption(list, *options.Option);
  if (option == nullptr) {
    err << "No install option \"" << *options.Option << "\"; "
        << (list.Options.empty() ? "this mod has none.\n" : "the options are:\n" + InstallOptionLines(list));
    return kExitUsage;
  }
  output.Write("Install option " + option->Id + ": " + option->Name + "\n");
  action.UseInstallOption(*option);
  return std::nullopt;
}

// What the run could not print, told once it is over.
void ReportOutputFailure(const TOutput& output, const TStartResult& result, std::ostream& err) {
  if (!output.Failed()) return;
  const std::string reason = output.Reason();
  err << "Standard output could not be written" << (reason.empty() ? "" : " (" + reason + ")")
      << ", so the printed log is incomplete; the run went on to its end";
  if (result.SavedLog) err << " and saved its whole log to " << *result.SavedLog;
  err << '.' << std::endl;
}

// The dry run: the log as a run prints it, then the changes it would make.
TStartResult DryRun(const TStartAction& action, TStartActionUi& ui, TOutput& output) {
  const TDryRunResult dryRun = DryRunClick(action, ui);
  if (dryRun.run.Outcome == TStartOutcome::NotStarted || dryRun.run.Outcome == TStartOutcome::Refused) {
    return dryRun.run;
  }
  if (dryRun.changes.files.empty()) {
    output.Write("Dry run, nothing has been changed. A run would change no file.\n");
  } else {
    std::ostringstream summary;
    PrintChangeSummary(dryRun.changes, summary);
    output.Write("Dry run, nothing has been changed. A run would change:\n" + summary.str());
  }
  return dryRun.run;
}

} // namespace

int InstallExitStatus(const TStartResult& result) {
  switch (result.Outcome) {
    case TStartOutcome::NotStarted:
      return kInstallNotStarted;
    case TStartOutcome::Refused:
      return kInstallRefused;
    case TStartOutcome::AlreadyInstalled:
      return kInstallAlreadyInstalled;
    case TStartOutcome::Interrupted:
      return kInstallInterrupted;
    case TStartOutcome::Failed:
      return kInstallFailed;
    case TStartOutcome::Finished:
      break;
  }
  if (result.ErrorCount > 0) return kInstallErrors;
  if (result.WarningCount > 0) return kInstallWarnings;
  // Every change is made; only the record of it is missing.
  if (result.LogSaveFailure) return kInstallLogNotSaved;
  return kInstallDone;
}

int RunInstall(const TInstallOptions& options, const std::string& defaultProgramFolder, std::ostream& out,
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

  try {
    common::SplitCommandLine(options.ScriptCompiler);
  } catch (const common::ECommandLineError& failure) {
    err << "--script-compiler: " << failure.what() << std::endl;
    return kExitUsage;
  }

  if (options.Recover) {
    if (options.Reinstall || options.DryRun) {
      err << "--recover excludes " << (options.DryRun ? "--dry-run" : "--reinstall") << std::endl;
      return kExitUsage;
    }
    TJournalOptions recovery;
    recovery.ProgramFolder = options.ProgramFolder.empty() ? defaultProgramFolder : options.ProgramFolder;
    return RunUndo(recovery, TUndoScope::UnfinishedRun, out, err);
  }

  const TCommandLineNames names = CommandLineNames(options.Files);
  TStartAction action(AbsolutePath(options.ProgramFolder.empty() ? defaultProgramFolder : options.ProgramFolder),
                      names.InstructionFileName, names.DescriptionFileName, AbsolutePath(options.DataFolder));
  action.SetScriptCompiler({.CommandLine = options.ScriptCompiler});
  action.SetGameLookupPlaces(LookupPlaces(options));
  TOutput output(out);
  TCommandLineUi ui(options, output, terminal, colour);
  try {
    if (const std::optional<int> status = ChooseInstallOption(options, action, output, err)) return *status;
    // The window's start button is disabled when the instruction file or the description is missing.
    if (!action.FormShow(ui).StartEnabled) return kInstallNotStarted;
    const TStartResult result = options.DryRun ? DryRun(action, ui, output) : action.BtnContinueClick(ui);
    if (result.Outcome == TStartOutcome::AlreadyInstalled) {
      err << "This mod is already installed: --reinstall uninstalls it and installs it again; `kestrun-cli "
             "uninstall` takes it out."
          << std::endl;
    }
    if (result.Outcome == TStartOutcome::Interrupted) {
      err << "The last install of this mod was interrupted: `kestrun-cli install --recover` puts back the files it "
             "changed."
          << std::endl;
    }
    if (result.SavedLog) output.Write("Log saved to " + *result.SavedLog + '\n');
    if (result.UnlistedFailure) err << *result.UnlistedFailure << std::endl;
    if (result.LogSaveFailure) err << *result.LogSaveFailure << std::endl;
    ReportOutputFailure(output, result, err);
    return InstallExitStatus(result);
  } catch (const std::exception& failure) {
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
                      "executable's folder when it holds \"kestrundata\", else the working folder)");
  CLI::Option* game = command->add_option(
      "--game-folder", *gameFolder,
      "The answer to the game-folder picker (without it: the folder found in the Steam libraries or the Wine "
      "registry when the instruction file sets LookupGameFolder=1)");
  // One value per --pick, so that the instruction file after it stays a file name.
  command
      ->add_option("--pick", options->Picks,
                   "NAME=PATH: the answer to the open-file dialog asked for file NAME (repeatable)")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  command->add_option("--data-folder", options->DataFolder,
                      "The mod's data folder, of any name, holding its instruction file (default: \"kestrundata\" "
                      "in the program folder); backups and the log still go to the program folder");
  auto option = std::make_shared<std::string>();
  CLI::Option* optionOption =
      command->add_option("--option", *option, "The install option to install, by its ID in namespaces.ini");
  command->add_flag("--list-options", options->ListOptions, "Print the mod's install options and exit");
  command
      ->add_option("--steam-folder", options->SteamFolders,
                   "A Steam client's folder whose libraries are looked in for the game folder when the instruction "
                   "file asks (repeatable; default: ~/.steam/steam, ~/.local/share/Steam and the Flatpak client's)")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  command->add_option("--wine-prefix", options->WinePrefix,
                      "The Wine prefix whose registry is looked in for the game folder when the instruction file "
                      "asks (default: $WINEPREFIX, else ~/.wine)");
  command->add_flag("--yes", options->Yes, "Answer Yes to the confirmation question");
  command->add_flag("--reinstall", options->Reinstall,
                    "When the mod's install journal shows it installed: uninstall it, then install it again");
  command->add_flag("--recover", options->Recover,
                    "Put back the files an interrupted install of the mod changed, then stop (installs nothing)");
  command->add_flag("--dry-run", options->DryRun,
                    "Run against the game folder without changing anything there or in the program folder, then "
                    "print every change a run would make");
  command->add_option("--color", options->Color, "Colour the log by level: auto, always or never")
      ->check(CLI::IsMember({"auto", "always", "never"}));
  command->add_option("--script-compiler", options->ScriptCompiler,
                      "'CMD ARGS': the command that compiles the mod's scripts, split like a shell line and run "
                      "without a shell; {in} and {out} stand for the processed source and the compiled script to "
                      "write, and a program alone is given both");
  // Two single positionals rather than one list of up to two: a positional still waiting for its
  // value is what lets "--" before the file names end the options.
  auto instructions = std::make_shared<std::string>();
  auto description = std::make_shared<std::string>();
  CLI::Option* instructionsOption =
      command->add_option("INSTRUCTIONS.ini", *instructions, "The instruction file, a name inside the data folder");
  CLI::Option* descriptionOption =
      command->add_option("DESCRIPTION.rtf", *description, "The mod's description, a name inside the data folder");
  command->footer(
      "Exit status:\n"
      "  0   \"Done. All changes have been applied.\"\n"
      "  1   warnings only\n"
      "  2   errors\n"
      "  3   the run was ended by a failure\n"
      "  4   the run did not start (instruction file unusable, question declined)\n"
      "  5   refused: another run of Kestrun is working in the program folder or the game folder\n"
      "  6   every change was applied, but the log could not be saved\n"
      "  7   the mod is already installed (its install journal says so); nothing was changed (see --reinstall)\n"
      "  8   the last install of the mod was interrupted; nothing was changed (see --recover)\n"
      "  64  bad usage\n"
      "Output that cannot be written (a closed pipe) does not stop the run; it is reported on standard "
      "error at the end and leaves the status as it is.");
  command->callback([options, gameFolder, game, option, optionOption, instructions, instructionsOption, description,
                     descriptionOption, &context] {
    if (game->count() > 0) options->GameFolder = *gameFolder;
    if (optionOption->count() > 0) options->Option = *option;
    if (instructionsOption->count() > 0) options->Files.push_back(*instructions);
    if (descriptionOption->count() > 0) options->Files.push_back(*description);
    // Questions are asked only on the process's own terminal, never through an in-process stream.
    const bool processOutput = &context.out == &std::cout;
    TTerminal terminal;
    terminal.OutputIsTerminal = processOutput && ::isatty(STDOUT_FILENO) == 1;
    terminal.Interactive = processOutput && ::isatty(STDIN_FILENO) == 1;
    terminal.In = &std::cin;
    context.status = RunInstall(*options, DefaultProgramFolder(), context.out, context.err, terminal);
  });
}

} // namespace kestrun::cli
