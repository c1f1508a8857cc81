/*
 * Carries the `check` subcommand from its arguments to its exit status. The parse callback opens
 * the mod, then RunCheck settles the folders, collects the instruction files to look at and turns
 * each finding into a log record for the sink. Two counters, raised as the findings pass, decide
 * the summary's text, colour and exit status. Findings go to the sink on `out`, while problems
 * with the list of install options or with writing the output go to `err`.
 */
#include "patcher/cli/CheckCommand.h"

#include "common/FileHelpers.h"
#include "common/HostPath.h"
#include "common/IniFile.h"
#include "common/cli/LogSink.h"
#include "patcher/app/InstallOption.h"
#include "patcher/app/StartAction.h"
#include "patcher/cli/KestrunCli.h"
#include "patcher/cli/ModArgument.h"
#include "patcher/engine/InstructionCheck.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <unistd.h>
#include <variant>
#include <vector>

namespace kestrun::cli {

namespace {

// The instruction files `install` would run with these options: the one named, else each install
// option's when the mod has options, else "changes.ini".
std::vector<std::string> InstructionFilesToCheck(const TCheckOptions& options, const TStartAction& action,
                                                 std::ostream& err) {
  // A named file ends the search, so the mod's install options are not even read.
  if (options.InstructionFile) return {action.InstructionFileName()};
  const TInstallOptionList list = ReadInstallOptions(action.DataFolder());
  // Printed only: these problems do not enter the error count or the exit status.
  for (const std::string& problem : list.Problems) err << problem << '\n';
  if (list.Options.empty()) return {action.InstructionFileName()};
  std::vector<std::string> files;
  for (const TInstallOption& option : list.Options) files.push_back(option.InstructionFileName);
  return files;
}

std::vector<TCheckFinding> FindingsOf(const std::string& file, const std::filesystem::path& dataFolder) {
  const std::filesystem::path path = common::ResolveBelow(dataFolder, file);
  // A missing file becomes an ordinary finding with no section or key, so it is counted and
  // printed like the others and the remaining files are still checked.
  if (!common::FileExists(path)) {
    return {{llError, "", "", "the instruction file is not in the data folder " + dataFolder.string()}};
  }
  return CheckInstructions(common::IniFile::Load(path), dataFolder);
}

common::TLogRecord RecordOf(const std::string& file, const TCheckFinding& finding) {
  const bool error = finding.Level == llError;
  common::TLogRecord record;
  record.Level = error ? "error" : "warning";
  record.Message = finding.Message;
  record.File = file;
  record.Section = finding.Section;
  record.Key = finding.Key;
  // The place is built only when there is a section: section "S" with key "K" gives "changes.ini:
  // error: [S] K: message", an empty key gives "[S]: ", and with no section the message follows
  // the level directly.
  std::string where;
  if (!finding.Section.empty())
    where = "[" + finding.Section + "]" + (finding.Key.empty() ? "" : " " + finding.Key) + ": ";
  record.Text = file + ": " + record.Level + ": " + where + finding.Message;
  record.Colour = error ? "31" : "33";
  return record;
}

std::string Counted(int count, const std::string& what) {
  return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

common::TLogSummary CheckSummary(const std::vector<std::string>& files, int errors, int warnings) {
  std::string checked;
  for (const std::string& file : files) checked += (checked.empty() ? "" : ", ") + file;
  common::TLogSummary summary;
  // For a.ini and b.ini with 0 errors and 2 warnings this reads "Checked a.ini, b.ini: 0 errors, 2
  // warnings."
  summary.Message = "Checked " + checked + ": " +
                    (errors + warnings == 0 ? "no problems found."
                                            : Counted(errors, "error") + ", " + Counted(warnings, "warning") + ".");
  // One error outweighs any number of warnings, here and in the exit status below; the two choices
  // must keep the same order to agree.
  summary.Colour = errors > 0 ? "1;31" : warnings > 0 ? "1;33" : "1;32";
  summary.Counts = {{"errors", errors}, {"warnings", warnings}};
  summary.ExitStatus = errors > 0 ? kCheckErrors : warnings > 0 ? kCheckWarnings : kCheckClean;
  return summary;
}

} // namespace

std::string CheckExitStatusFooter() {
  return common::ExitStatusFooter({{kCheckClean, "no problems found"},
                                   {kCheckWarnings, "warnings only"},
                                   {kCheckErrors, "errors (a missing instruction file among them)"},
                                   {kExitUsage, "bad usage"}});
}

int RunCheck(const TCheckOptions& options, const std::string& defaultProgramFolder, std::ostream& out,
             std::ostream& err, bool outputIsTerminal) {
  const TCommandLineNames names = CommandLineNames(
      options.InstructionFile ? std::vector<std::string>{*options.InstructionFile} : std::vector<std::string>{});
  const std::string programFolder = options.ProgramFolder.empty() ? defaultProgramFolder : options.ProgramFolder;
  const TStartAction action(common::AbsolutePath(programFolder).string(), names.InstructionFileName,
                            names.DescriptionFileName, common::AbsolutePath(options.DataFolder).string());
  const std::unique_ptr<common::TLogSink> sink =
      common::MakeLogSink(common::ResolveOutputOptions(options.Output, outputIsTerminal), out);

  const std::vector<std::string> files = InstructionFilesToCheck(options, action, err);
  int errors = 0;
  int warnings = 0;
  for (const std::string& file : files) {
    for (const TCheckFinding& finding : FindingsOf(file, action.DataFolder())) {
      // The conditional yields the counter itself, so the increment lands in one of the two.
      // Whatever is not llError counts as a warning, as it does in RecordOf.
      ++(finding.Level == llError ? errors : warnings);
      sink->Write(RecordOf(file, finding));
    }
  }
  const common::TLogSummary summary = CheckSummary(files, errors, warnings);
  sink->Summarize(summary);
  // Asked after Summarize, so that a failure while writing the summary is seen too.
  if (sink->Failed()) err << "Standard output could not be written: " << sink->FailureReason() << std::endl;
  return summary.ExitStatus;
}

void RegisterCheckCommand(CLI::App& app, CommandContext& context) {
  // CLI11 keeps references to these objects and fills them during parsing, after this function has
  // returned. The shared pointers captured by the callback keep them alive; `context` is held by
  // reference and must outlive the parse.
  auto options = std::make_shared<TCheckOptions>();
  auto file = std::make_shared<std::string>();
  CLI::App* command = app.add_subcommand(
      "check", "Check a mod's instruction file and data folder without a game and without changing anything.");
  command->add_option("--program-folder", options->ProgramFolder,
                      "The mod's program folder (default: the folder that holds the mod's data folder)");
  command->add_option("--data-folder", options->DataFolder,
                      "The mod's data folder, of any name, holding its instruction file (default: \"kestrundata\" in "
                      "the program folder)");
  common::AddOutputOptions(*command, options->Output);
  CLI::Option* fileOption = command->add_option(
      "MOD", *file,
      "The mod: its folder as published, its data folder, its instruction file or its .zip, .7z or .rar archive; "
      "a plain name is an instruction file inside the data folder (default: changes.ini, or each install "
      "option's)");
  command->footer(CheckExitStatusFooter());
  command->callback([options, file, fileOption, &context] {
    // The option's count tells an absent MOD from an empty one. The result holds either the opened
    // mod or the exit status to leave with.
    const std::variant<TCommandLineMod, int> mod =
        OpenModOfCommand("check", fileOption->count() > 0 ? std::optional<std::string>(*file) : std::nullopt,
                         {options->ProgramFolder, options->DataFolder}, kCheckErrors, context.err);
    if (const int* status = std::get_if<int>(&mod)) {
      context.status = *status;
      return;
    }
    const TCommandLineMod& opened = std::get<TCommandLineMod>(mod);
    options->InstructionFile = opened.InstructionFile;
    // Only std::cout itself can be the terminal: when `out` is another stream, such as a string
    // stream, the descriptor is not asked.
    const bool terminal = &context.out == &std::cout && ::isatty(STDOUT_FILENO) == 1;
    context.status = RunCheck(*options, DefaultProgramFolder(), context.out, context.err, terminal);
  });
}

} // namespace kestrun::cli
