#pragma once

// The removal run started by the remove button (cmdRemoveMod_Click): confirmation, stale-state check, game
// selection, the file list, prompted deletions and restores, 2DA restoration, the author's final instructions
// and the report. Every question goes through TRemoverUi::MsgBoxEx; the run never opens a window itself.

#include "common/FolderLocks.h"
#include "remover/app/MsgBoxExParams.h"
#include "remover/app/RemovalReport.h"
#include "remover/app/UninstallData.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace common {
class TRegistryReader;
class TSteamLibraries;
} // namespace common

namespace unweave {

class TRemoverUi;

// How a run ended; the window and the CLI act on it.
enum class TRunOutcome {
  Declined,           // the confirmation was not answered "&Yes": nothing changed, the window stays open
  EndedWithoutReport, // a refusal or an unexpected failure: no report; the program ends
  ReportWritten,      // the report was written (and handed to the UI to open); the program ends
  // An unexpected failure once the removal had begun (the report could not be written, for example): files may
  // have been changed, there is no report; the program ends.
  EndedAfterRemovalBegan,
  // Kestrun, or another removal, works in the program folder or the game folder: nothing changed, the window
  // stays open so that the removal can be started again once the other run has finished.
  Refused,
};

class TRemovalRun {
public:
  // `data` is the loaded instructions; prompts in it are normalised in place when measured. The game folder is
  // looked for in `registry`, then in `steam`. The objects must outlive the run.
  TRemovalRun(TUninstallData& data, TRemoverUi& ui, common::TRegistryReader& registry,
              const common::TSteamLibraries& steam, std::filesystem::path programFolder);

  // Runs the removal once. Unexpected failures show the error report box located at "cmdRemoveMod_Click" and
  // end the run without a report. Never raises. A folder or file beside the program that the run would write and
  // that leads out of the program folder is refused before anything is changed. The program folder and the game
  // folder are held (common::FolderLocks, the lock Kestrun takes) from the confirmation until the report is
  // written; when another run holds one, a message box says so and the run is refused with nothing changed.
  TRunOutcome cmdRemoveMod_Click();

  const TRemovalReport& Report() const { return report_; }
  int16_t Game() const { return data_.Game; }
  const std::filesystem::path& GamePath() const { return gamePath_; }
  // The written report's path (empty until written).
  const std::filesystem::path& ReportPath() const { return reportPath_; }

private:
  // Shows `prompt` in the box: measured first at the box's size (and normalised in place), then shown at the
  // measured width unless the box requests one.
  int32_t Ask(std::string& prompt, TMsgBoxExParams box);
  // The common question: "&Yes" (0) or "&No" (1), "&No" focused, with the question icon.
  int32_t AskYesNo(std::string prompt, const std::string& title, int32_t requestedWidth);

  TRunOutcome Run();
  bool Repeat2daCheck() const;
  // True when every folder and file the run writes beside the program stays inside the program folder, links
  // followed; otherwise the first that leads out is refused in a message box, and false.
  bool WrittenPathsStayInside();
  bool SelectGame();
  // Holds `folder` for the rest of the run; false, after a message box naming it, when another run holds it.
  bool ClaimFolder(const std::filesystem::path& folder);
  void RemoveFileList();
  void RemoveListedFile(const std::string& line);
  void DeleteInSubfolder(const std::string& line, const std::filesystem::path& found);
  void PromptedDeletions();
  void PromptedRestores();
  // The report line "Unsafe path refused" for an instruction-file path as written / a host path (shown by
  // DisplayName); each counts as one error. Nothing is done to the file.
  void RefuseUnsafePath(const std::string& path);
  void RefuseUnsafeHostPath(const std::filesystem::path& path);
  void ShowExplicitInstructions();

  // 2DA restoration.
  enum class TRestoreQuestion { E, G1, G2, Locate };
  void Restore2da();
  void RestoreBackup(const std::filesystem::path& backup);
  void Locate(const std::filesystem::path& backup, const std::string& name);
  void ReplaceTable(const std::filesystem::path& backup, const std::filesystem::path& target, TRestoreQuestion from);
  void StoreAndMove(const std::filesystem::path& backup, const std::filesystem::path& target, TRestoreQuestion from);
  // True when every file a restoration touches stays where it belongs, links followed: the table in the game
  // folder, the patcher's backup and the copies in "Backup Uninstall" in the program folder. Otherwise the
  // first one that leads elsewhere is refused in the report, and false.
  bool RestorePathsSafe(const std::filesystem::path& backup, const std::filesystem::path& target, bool savesTarget);
  std::filesystem::path BackupUninstallFolderPath() const;
  // Makes "Backup Uninstall" when it is missing. When it cannot be made, the failure is counted and shown
  // together with the table `name` not being restored, and false.
  bool BackupUninstallFolderReady(const std::string& name);
  // Shows that the table `name` was left as it was because no copy of it could be kept.
  void NotRestoredWithoutACopy(const std::string& name);

  std::string DisplayName(const std::filesystem::path& hostPath) const;
  std::string GameDisplayPath(const std::string& instructionPath) const;
  void Count(int32_t lngError) { report_.ErrorCount += lngError; }

  TUninstallData& data_;
  TRemoverUi& ui_;
  common::TRegistryReader& registry_;
  const common::TSteamLibraries& steam_;
  std::filesystem::path programFolder_;
  std::filesystem::path gamePath_;
  std::filesystem::path reportPath_;
  TRemovalReport report_;
  common::FolderLocks runFolders_{common::kRunLockFileName};
  bool subfolderAsked_ = false;
  bool subfolderDeclined_ = false;
  bool removalBegun_ = false; // from the first change on, a failure may leave files changed
};

} // namespace unweave
