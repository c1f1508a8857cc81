#include "patcher/cli/UninstallCommand.h"

#include "common/FolderLocks.h"
#include "common/HostPath.h"
#include "patcher/cli/InstallCommand.h"
#include "patcher/cli/KestrunCli.h"
#include "patcher/engine/UPatchFileHandler.h"

#include <CLI/CLI.hpp>

#include <memory>

namespace kestrun::cli {

namespace fs = std::filesystem;

namespace {

std::string Summary(const TUndoReport& report) {
  return std::to_string(report.Restored) + " put back, " + std::to_string(report.Deleted) + " removed, " +
         std::to_string(report.Conflicts) + " left as they are (changed since), " + std::to_string(report.Failures) +
         " could not be put back.";
}

std::string LevelPrefix(TUndoLevel level) {
  if (level == TUndoLevel::Error) return "Error: ";
  if (level == TUndoLevel::Warning) return "Warning: ";
  return "";
}

// Claims the program folder and every game folder the journal names, as an install run does.
bool ClaimFolders(common::FolderLocks& locks, const fs::path& programFolder, const TJournalOptions& options,
                  std::ostream& err) {
  std::vector<fs::path> folders = {programFolder};
  if (options.GameFolder) {
    folders.push_back(*options.GameFolder);
  } else {
    const TInstallJournal journal = TInstallJournal::Load(programFolder);
    for (const TJournalRun& run : journal.Runs()) folders.push_back(run.GameFolder);
  }
  for (const fs::path& folder : folders) {
    if (!locks.Acquire(folder)) {
      err << EFolderInUse(common::WithTrailingSeparator(folder.string())).what() << std::endl;
      return false;
    }
  }
  return true;
}

} // namespace

int RunUndo(const TJournalOptions& options, TUndoScope scope, std::ostream& out, std::ostream& err) {
  const fs::path programFolder =
      common::AbsolutePath(options.ProgramFolder.empty() ? DefaultProgramFolder() : options.ProgramFolder);
  TUndoOptions undo;
  undo.Scope = scope;
  undo.Force = options.Force;
  if (options.GameFolder) undo.GameFolder = common::AbsolutePath(*options.GameFolder);
  try {
    common::FolderLocks locks(kRunLockFileName);
    if (!ClaimFolders(locks, programFolder, options, err)) return kInstallRefused;
    const TUndoReport report = UndoJournal(programFolder, undo);
    if (report.NothingRecorded) {
      out << (scope == TUndoScope::UnfinishedRun ? "Nothing to recover: the last run of this mod finished.\n"
                                                 : "Nothing to uninstall: the journal records no change by this mod.\n")
          << std::flush;
      return kInstallDone;
    }
    for (const TUndoLine& line : report.Lines) out << LevelPrefix(line.Level) << line.Text << '\n';
    out << Summary(report) << '\n' << std::flush;
    if (report.Conflicts > 0) {
      err << report.Conflicts << " files changed since the mod was installed were left as they are"
          << (scope == TUndoScope::AllRuns ? "; --force puts them back too." : ".") << std::endl;
    }
    if (report.Conflicts + report.Failures > 0) return kInstallErrors;
    return report.Warnings > 0 ? kInstallWarnings : kInstallDone;
  } catch (const std::exception& failure) {
    err << failure.what() << std::endl;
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
  command->footer(
      "Exit status:\n"
      "  0   everything was put back (or nothing was recorded)\n"
      "  1   everything was put back, some files over changes made since the install (--force)\n"
      "  2   files changed since the install were left as they are, or could not be put back\n"
      "  3   the install journal cannot be read\n"
      "  5   refused: another run of Kestrun is working in the program folder or the game folder\n"
      "  64  bad usage");
  command->callback([options, gameFolder, game, &context] {
    if (game->count() > 0) options->GameFolder = *gameFolder;
    context.status = RunUndo(*options, TUndoScope::AllRuns, context.out, context.err);
  });
}

} // namespace kestrun::cli
