#include "patcher/cli/UninstallCommand.h"

#include "common/FolderLocks.h"
#include "common/HostPath.h"
#include "common/cli/LogSink.h"
#include "patcher/cli/InstallCommand.h"
#include "patcher/cli/KestrunCli.h"
#include "patcher/engine/UPatchFileHandler.h"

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

common::TLogRecord UndoRecord(const TUndoLine& line) {
  common::TLogRecord record;
  record.Level = line.Level == TUndoLevel::Error ? "error" : line.Level == TUndoLevel::Warning ? "warning" : "info";
  record.Message = line.Text;
  record.File = line.File;
  record.Text = (line.Level == TUndoLevel::Error     ? "Error: "
                 : line.Level == TUndoLevel::Warning ? "Warning: "
                                                     : "") +
                line.Text;
  record.Colour = line.Level == TUndoLevel::Error ? "31" : line.Level == TUndoLevel::Warning ? "33" : "";
  return record;
}

int UndoExitStatus(const TUndoReport& report) {
  if (report.Conflicts + report.Failures > 0) return kInstallErrors;
  return report.Warnings > 0 ? kInstallWarnings : kInstallDone;
}

common::TLogSummary UndoSummary(const std::string& message, const TUndoReport& report, int status) {
  common::TLogSummary summary;
  summary.Message = message;
  summary.Colour = status == kInstallDone ? "1;32" : status == kInstallWarnings ? "1;33" : "1;31";
  summary.Counts = {{"restored", report.Restored},
                    {"removed", report.Deleted},
                    {"conflicts", report.Conflicts},
                    {"failures", report.Failures},
                    {"warnings", report.Warnings}};
  summary.ExitStatus = status;
  return summary;
}

} // namespace

int RunUndo(const TJournalOptions& options, TUndoScope scope, std::ostream& out, std::ostream& err) {
  const fs::path programFolder =
      common::AbsolutePath(options.ProgramFolder.empty() ? DefaultProgramFolder() : options.ProgramFolder);
  TUndoOptions undo;
  undo.Scope = scope;
  undo.Force = options.Force;
  if (options.GameFolder) undo.GameFolder = common::AbsolutePath(*options.GameFolder);
  const std::unique_ptr<common::TLogSink> sink =
      common::MakeLogSink(common::ResolveOutputOptions(options.Output, options.OutputIsTerminal), out);
  try {
    common::FolderLocks locks(kRunLockFileName);
    try {
      ClaimJournalFolders(locks, programFolder, undo.GameFolder);
    } catch (const EFolderInUse& refusal) {
      err << refusal.what() << std::endl;
      sink->Summarize(UndoSummary("Another run of Kestrun or Unweave is working in the folders.", {}, kInstallRefused));
      return kInstallRefused;
    }
    RemoveProgramFolderTemporaries(programFolder.string());
    const TUndoReport report = UndoJournal(programFolder, undo);
    if (report.NothingRecorded) {
      sink->Summarize(UndoSummary(scope == TUndoScope::UnfinishedRun
                                      ? "Nothing to recover: the last run of this mod finished."
                                      : "Nothing to uninstall: the journal records no change by this mod.",
                                  report, kInstallDone));
      return kInstallDone;
    }
    for (const TUndoLine& line : report.Lines) sink->Write(UndoRecord(line));
    if (report.Conflicts > 0) {
      err << report.Conflicts << " files changed since the mod was installed were left as they are"
          << (scope == TUndoScope::AllRuns ? "; --force puts them back too." : ".") << std::endl;
    }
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
  auto options = std::make_shared<TJournalOptions>();
  auto gameFolder = std::make_shared<std::string>();
  CLI::App* command = app.add_subcommand(
      "uninstall",
      "Put every file and archive resource the mod's installs changed back as it was, and delete what "
      "they added, from the mod's install journal.");
  command->add_option("--program-folder", options->ProgramFolder,
                      "The mod's program folder, which holds its install journal (default: as for install)");
  CLI::Option* game = command->add_option("--game-folder", *gameFolder,
                                          "The game folder to put back (default: the one each install recorded)");
  command->add_flag("--force", options->Force,
                    "Put back also the files that changed since the mod was installed (by another mod or by hand)");
  common::AddOutputOptions(*command, options->Output);
  command->footer(common::ExitStatusFooter({
      {kInstallDone, "everything was put back (or nothing was recorded)"},
      {kInstallWarnings, "everything was put back, some files over changes made since the install (--force)"},
      {kInstallErrors, "files changed since the install were left as they are, or could not be put back"},
      {kInstallFailed, "the install journal cannot be read"},
      {kInstallRefused,
       "refused: another run of Kestrun or Unweave is working in the program folder or the game folder"},
      {kExitUsage, "bad usage"},
  }));
  command->callback([options, gameFolder, game, &context] {
    if (game->count() > 0) options->GameFolder = *gameFolder;
    options->OutputIsTerminal = &context.out == &std::cout && ::isatty(STDOUT_FILENO) == 1;
    context.status = RunUndo(*options, TUndoScope::AllRuns, context.out, context.err);
  });
}

} // namespace kestrun::cli
