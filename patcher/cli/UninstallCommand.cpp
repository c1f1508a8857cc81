/*
 * Undoes a mod's recorded installs and reports the outcome through a log sink. The `uninstall`
 * callback completes the options, OpenRecordedMod replaces them with the folders of the mod found,
 * and RunUndo asks ChosenRecord for the journal's place before UninstallMod does the work. The
 * resulting TUndoReport drives the log lines, the summary and the exit status. AddRecordOptions,
 * OpenRecordedMod and ChosenRecord also serve `status`, so a change to them affects both commands.
 */
#include "patcher/cli/UninstallCommand.h"

#include "common/FolderLocks.h"
#include "common/HostPath.h"
#include "common/cli/LogSink.h"
#include "patcher/app/InstallOption.h"
#include "patcher/app/StartAction.h"
#include "patcher/cli/InstallCommand.h"
#include "patcher/cli/KestrunCli.h"
#include "patcher/cli/LogRecords.h"
#include "patcher/engine/UPatchFileHandler.h"
#include "patcher/engine/Uninstall.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <unistd.h>

namespace kestrun::cli {

namespace fs = std::filesystem;

namespace {

std::string Summary(const TUndoReport& report) {
  return std::to_string(report.Restored) + " put back, " + std::to_string(report.Deleted) + " removed, " +
         std::to_string(report.Conflicts) + " left as they are (changed since), " + std::to_string(report.Failures) +
         " could not be put back.";
}

// Install-level lines are named "info" here, unlike in the install log, where LogLevelName calls
// them "install". The "Error: " or "Warning: " prefix goes into the printed text only, so Message
// keeps the bare wording.
common::TLogRecord UndoRecord(const TUndoLine& line) {
  common::TLogRecord record;
  record.Level = line.Level == llInstall ? "info" : LogLevelName(line.Level);
  record.Message = line.Text;
  record.File = line.File;
  record.Text = (line.Level == llError ? "Error: " : line.Level == llWarning ? "Warning: " : "") + line.Text;
  record.Colour = line.Level == llError ? "31" : line.Level == llWarning ? "33" : "";
  return record;
}

// Errors outrank warnings: one conflict and two warnings give kInstallErrors, two warnings alone
// give kInstallWarnings.
int UndoExitStatus(const TUndoReport& report) {
  if (report.Conflicts + report.Failures > 0) return kInstallErrors;
  return report.Warnings > 0 ? kInstallWarnings : kInstallDone;
}

common::TLogSummary UndoSummary(const std::string& message, const TUndoReport& report, int status) {
  common::TLogSummary summary;
  summary.Message = message;
  // Bold green for done, bold yellow for warnings, and bold red for every other status, including
  // a refusal.
  summary.Colour = status == kInstallDone ? "1;32" : status == kInstallWarnings ? "1;33" : "1;31";
  summary.Counts = {{"restored", report.Restored},
                    {"removed", report.Deleted},
                    {"conflicts", report.Conflicts},
                    {"failures", report.Failures},
                    {"warnings", report.Warnings}};
  summary.ExitStatus = status;
  return summary;
}

// ChosenRecord and RunUndo both take the folder from here, so the journal lookup and the undo work
// with the same absolute path.
fs::path ProgramFolderOf(const TJournalOptions& options) {
  return common::AbsolutePath(options.ProgramFolder.empty() ? DefaultProgramFolder() : options.ProgramFolder);
}

} // namespace

// Finds where the journal lies. An empty result comes with a message on `err` and with `status`
// set; on success `status` is left as it was, so callers must not read it then. No journal is
// loaded here.
std::optional<TJournalPlace> ChosenRecord(const TJournalOptions& options, std::ostream& err, int& status) {
  TStartAction action(ProgramFolderOf(options).string(), options.InstructionFile, {},
                      options.DataFolder.empty() ? std::string() : common::AbsolutePath(options.DataFolder).string());
  if (options.LookupPlaces) action.SetGameLookupPlaces(*options.LookupPlaces);
  // The option is applied before the game folder is looked up and the record place is asked for,
  // so both calls see the action with the option already chosen.
  if (options.Option) {
    const TInstallOptionList list = ReadInstallOptions(action.DataFolder());
    const TInstallOption* option = FindInstallOption(list, *options.Option);
    if (option == nullptr) {
      err << "No install option \"" << *options.Option << "\"; "
          << (list.Options.empty() ? "this mod has none.\n" : "the options are:\n" + InstallOptionLines(list));
      status = kExitUsage;
      return std::nullopt;
    }
    action.UseInstallOption(*option);
  }
  // A given game folder is used as it is, and the lookup runs only without one.
  const std::string gameFolder =
      options.GameFolder ? common::AbsolutePath(*options.GameFolder).string() : action.LookedUpGameFolder();
  if (gameFolder.empty()) {
    err << "The mod's install record is kept in its game folder: name it with --game-folder." << std::endl;
    status = kExitUsage;
    return std::nullopt;
  }
  std::optional<TJournalPlace> place = action.RecordPlace(gameFolder);
  // A game folder that was named or found but is not accepted is a failure, not bad usage.
  if (!place) {
    err << "Error! Invalid game folder specified, dialog.tlk file not found! (" << gameFolder << ")" << std::endl;
    status = kInstallFailed;
  }
  return place;
}

// Replaces what the command line gave with the mod found. The folder strings are handed over by
// reference and change in place.
std::variant<TCommandLineMod, int> OpenRecordedMod(TJournalOptions& options, const std::string& command,
                                                   std::ostream& err) {
  std::variant<TCommandLineMod, int> mod = OpenModOfCommand(
      command, options.InstructionFile.empty() ? std::nullopt : std::optional<std::string>(options.InstructionFile),
      {options.ProgramFolder, options.DataFolder}, kInstallFailed, err);
  if (const TCommandLineMod* opened = std::get_if<TCommandLineMod>(&mod)) {
    // MOD may have been a path to a folder or an archive; from here on the field holds just a file
    // name, or nothing for the default. RunStatus and RunUndo rely on this, so it has to happen
    // before them.
    options.InstructionFile = opened->InstructionFile.value_or("");
  }
  return mod;
}

// CLI11 writes into these variables during parsing, so they must outlive this call. The game
// folder and the option go to separate strings because the matching fields of TJournalOptions are
// optional and are set only when the option was given.
void AddRecordOptions(CLI::App& command, TJournalOptions& options, std::string& gameFolder, std::string& option,
                      std::string& instructionFile) {
  command.add_option("--program-folder", options.ProgramFolder, "The mod's program folder (default: as for install)");
  command.add_option("--data-folder", options.DataFolder, "The mod's data folder, as for install");
  command.add_option("--game-folder", gameFolder,
                     "The game folder the mod was installed into, which holds its install journal in \".kestrun\" "
                     "(default: the folder found in Steam or a Wine prefix; without either, "
                     "bad usage)");
  command.add_option("--option", option, "The install option that was installed, by its ID in namespaces.ini");
  command.add_option("MOD", instructionFile, "The mod that was installed, as for install");
}

// Carries out the undo for the given scope and returns the exit status. Each return path also
// sends a summary with that same status to the sink, so the log and the process agree on the
// outcome.
int RunUndo(const TJournalOptions& options, TUndoScope scope, std::ostream& out, std::ostream& err) {
  const fs::path programFolder = ProgramFolderOf(options);
  TUndoOptions undo;
  undo.Scope = scope;
  undo.Force = options.Force;
  // Made outside the try block so that the catch at the end can still write its summary.
  const std::unique_ptr<common::TLogSink> sink =
      common::MakeLogSink(common::ResolveOutputOptions(options.Output, options.OutputIsTerminal), out);
  try {
    int noRecord = kInstallFailed;
    const std::optional<TJournalPlace> place = ChosenRecord(options, err, noRecord);
    if (!place) {
      // ChosenRecord has explained the reason on `err`; the empty report gives the summary its
      // default counts.
      sink->Summarize(UndoSummary("No game folder to put back.", {}, noRecord));
      return noRecord;
    }
    TUndoReport report;
    // A folder in use has its own handler so that it ends in kInstallRefused and not in the
    // general failure status below.
    try {
      report = UninstallMod(programFolder, *place, undo);
    } catch (const EFolderInUse& refusal) {
      err << refusal.what() << std::endl;
      sink->Summarize(UndoSummary("Another run of Kestrun or Unweave is working in the folders.", {}, kInstallRefused));
      return kInstallRefused;
    }
    // The lines are written before the outcome is judged, so they appear even when nothing was
    // recorded.
    for (const TUndoLine& line : report.Lines) sink->Write(UndoRecord(line));
    // An empty journal counts as success, so running the command a second time is no error.
    if (report.NothingRecorded) {
      sink->Summarize(UndoSummary(scope == TUndoScope::UnfinishedRun
                                      ? "Nothing to recover: the last run of this mod finished."
                                      : "Nothing to uninstall: the journal records no change by this mod.",
                                  report, kInstallDone));
      return kInstallDone;
    }
    if (report.Conflicts > 0) {
      // The hint at --force appears only for a full uninstall, not when just an unfinished run is
      // put back.
      err << report.Conflicts << " files changed since the mod was installed were left as they are"
          << (scope == TUndoScope::AllRuns ? "; --force puts them back too." : ".") << std::endl;
    }
    // A report with 5 restored, 1 conflict and no failures ends in kInstallErrors with a red
    // summary, although five files were put back.
    const int status = UndoExitStatus(report);
    sink->Summarize(UndoSummary(Summary(report), report, status));
    return status;
  } catch (const std::exception& failure) {
    err << failure.what() << std::endl;
    sink->Summarize(UndoSummary(failure.what(), {}, kInstallFailed));
    return kInstallFailed;
  }
}

void RegisterUninstallCommand(CLI::App& app, CommandContext& context) {
  // Held by shared pointers because the callback uses them after this function has returned.
  auto options = std::make_shared<TJournalOptions>();
  auto gameFolder = std::make_shared<std::string>();
  auto option = std::make_shared<std::string>();
  CLI::App* command = app.add_subcommand(
      "uninstall",
      "Put every file and archive resource the mod's installs changed back as it was, and delete what "
      "they added, from the mod's install journal in the game folder.");
  AddRecordOptions(*command, *options, *gameFolder, *option, options->InstructionFile);
  command->add_flag("--force", options->Force,
                    "Put back also the files that changed since the mod was installed (by another mod or by hand)");
  common::AddOutputOptions(*command, options->Output);
  command->footer(common::ExitStatusFooter({
      {kInstallDone, "everything was put back (or nothing was recorded)"},
      {kInstallWarnings, "everything was put back, some files over changes made since the install (--force)"},
      {kInstallErrors, "files changed since the install were left as they are, or could not be put back"},
      {kInstallFailed,
       "the install journal cannot be read or was not written in this game folder, a folder of the record leads out "
       "of the game folder, or the game folder has no dialog.tlk"},
      {kInstallRefused,
       "refused: another run of Kestrun or Unweave is working in the program folder or the game folder"},
      {kExitUsage, "bad usage"},
  }));
  command->callback([options, gameFolder, option, command, &context] {
    // Copied only when given, so an absent option leaves the field unset and ChosenRecord falls
    // back to its lookup or to no option.
    if (command->count("--game-folder") > 0) options->GameFolder = *gameFolder;
    if (command->count("--option") > 0) options->Option = *option;
    // The terminal test asks about standard output, so it counts only when `out` really is
    // std::cout; a string stream is never taken for a terminal.
    options->OutputIsTerminal = &context.out == &std::cout && ::isatty(STDOUT_FILENO) == 1;
    // Kept in a local variable so that a scratch folder it may own lasts until RunUndo has
    // finished.
    const std::variant<TCommandLineMod, int> mod = OpenRecordedMod(*options, "uninstall", context.err);
    if (const int* status = std::get_if<int>(&mod)) {
      context.status = *status;
      return;
    }
    context.status = RunUndo(*options, TUndoScope::AllRuns, context.out, context.err);
  });
}

} // namespace kestrun::cli
