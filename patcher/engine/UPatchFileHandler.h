#pragma once

#include "common/FileSystem.h"
#include "common/FolderLocks.h"
#include "common/GameLookup.h"
#include "patcher/engine/InstallJournal.h"
#include "patcher/instructions/Settings.h"
#include "patcher/engine/PatcherUi.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace kestrun {

class TResourceStore;

// The lock file a run keeps in each folder it works in (common::FolderLocks), the remover's too; deleted
// when the run lets go of the folder.
inline constexpr const char* kRunLockFileName = common::kRunLockFileName;

// Deletes what a killed run left half-written in `programFolder` (a log being saved) and in its backup
// folder (unless that leads out of the program folder). Only for a program folder the caller holds
// (common::FolderLocks), so that another run's file in progress is never taken for a leftover.
void RemoveProgramFolderTemporaries(const std::filesystem::path& programFolder,
                                    common::TFileSystem& files = common::HostFileSystem());

// The kind of file a work item asks for; it chooses the open-file dialog's filter and title and the
// way the file is found in installer mode.
enum TPatchFileKind : int32_t { pfkTLK = 0, pfkTwoDA = 1, pfkGFF = 2, pfkBinary = 3 };

// The game-folder picker's request for the mod whose settings are `settings`, for the game "LookupGameNumber"
// names: the folder chosen last time, else the folder the lookup finds, is the answer offered first, whatever
// "LookupGameFolder" says; with it set, each thing the lookup passed over is a line given to `report` (with its
// log level).
TFolderRequest GameFolderRequestFor(const TSettings& settings, const common::TGameLookupPlaces& places,
                                    const std::function<void(const std::string&, uint32_t)>& report);

// Remembers `answer` as the folder of the request's game when it is a game folder (IsGameFolder) and the
// request names a file to remember it in. Returns why it could not be written, or nothing.
std::optional<std::string> RememberChosenGameFolder(const TFolderRequest& request, const std::string& answer);

// True for a folder that can be a game folder: it exists and holds the talk table "dialog.tlk".
bool IsGameFolder(const std::filesystem::path& folder, common::TFileSystem& files = common::HostFileSystem());
// Why `folder` cannot be a game folder, in words after its name ("does not exist"), or nothing when it can.
std::optional<std::string> GameFolderRefusal(const std::filesystem::path& folder,
                                             common::TFileSystem& files = common::HostFileSystem());

// A folder as log lines and messages show it: with one trailing "/".
std::string ShownFolder(const std::filesystem::path& folder);

// Decides, for each work item, which file on disk a change goes to, and keeps the unaltered copy of
// that file in the backup folder before it is changed.
//
// Installer mode: the game folder is chosen once; talk tables are changed in place in the game
// folder, every other file in its override folder, into which the mod's copy (or the one the user
// picks) is placed first. Patcher mode: the user picks every file, which is changed where it lies.
//
// Folders are kept without a trailing separator. Existing files in the game, override, data and backup folders are
// found without regard to letter case. Every copy and backup is written atomically.
class TPatchFileHandler {
public:
  // Create: no folders, patcher mode, backups on, a backup due.
  explicit TPatchFileHandler(TPatcherDialogs& dialogs);

  // Settings, set by the engine before the run.
  void SetInstallerMode(bool value) { installerMode_ = value; }
  void SetBackupFiles(bool value) { backupFiles_ = value; }
  void SetProgramFolder(const std::filesystem::path& folder);
  // The mod's data folder, when it is not program folder + "kestrundata" (a data folder of another name).
  void SetDataFolder(const std::filesystem::path& folder);
  // Where the game folder is looked for when the instruction file sets "LookupGameFolder" (by default this
  // user's Steam libraries and Wine prefix).
  void SetGameLookupPlaces(common::TGameLookupPlaces places) { lookupPlaces_ = std::move(places); }
  // The answer the game-folder picker was given before the run (to find the mod's record there): the
  // first choice of the game folder takes it instead of asking again, and checks it as any answer.
  void PresetGameFolder(const std::filesystem::path& folder) { presetGameFolder_ = folder; }
  // Where the handler's log lines go (the run log); none by default.
  void SetReport(std::function<void(const std::string&, uint32_t)> report) { report_ = std::move(report); }
  // The run's settings (for the "Required" test and the game folder lookup); not owned.
  void SetSettings(const TSettings* settings) { settings_ = settings; }

  bool InstallerMode() const noexcept { return installerMode_; }
  bool BackupFiles() const noexcept { return backupFiles_; }
  bool BackupPending() const noexcept { return backupPending_; }
  const std::filesystem::path& ProgramFolder() const noexcept { return programFolder_; }
  // Name and folder of the file most recently located.
  const std::string& FileName() const noexcept { return fileName_; }
  const std::filesystem::path& FileFolder() const noexcept { return fileFolder_; }
  // The chosen game folder, empty until chosen.
  const std::filesystem::path& GameFolder() const noexcept { return gameFolder_; }

  // Sets the file a work item changes; true when one is set. In patcher mode asks the user (false
  // when cancelled). In installer mode chooses the game folder first when needed (EAbort 6, 7, 99),
  // then finds the talk table in the game folder (EAbort 8) or the file in override, copying the
  // mod's or the user's copy there (EAbort 9 when the user cancels). `replace` (binary files) puts
  // the mod's copy over the one in override. A name that is not a plain file name, an override
  // folder that leads out of the game folder and a mod's file that leads out of the data folder are
  // refused with an error line (false). Copies that the file system refuses raise
  // common::ERunTimeError.
  bool LocateFile(const std::string& name, TPatchFileKind kind, bool replace);
  // FileFolder() + FileName(). Raises EAbort 3 (no folder), 4 (no name), 5 (no such file).
  std::filesystem::path GetFilePath() const;
  // Copies the located file into the backup folder when backups are on and one is due; see BackUp.
  // True when a copy was written now.
  bool MakeBackup();
  // Keeps the unaltered copy of the player's file `file` in the backup folder under its name on
  // disk, when backups are on, the file is not one this run installed from the data folder, and the
  // backup folder holds no file of that name yet: the first backup of a name is the player's
  // original and is never replaced. True when a copy was written now. Raises EAbort 12 when the
  // backup folder leads out of the program folder.
  bool BackUp(const std::filesystem::path& file);
  // BackUp in two steps, for callers that copy several files at once: where the backup of `file`
  // goes (the backup folder made ready), or nothing when none is due; then, once the copy there is
  // complete, NoteBackup. Raises EAbort 12 like BackUp.
  std::optional<std::filesystem::path> BackupTarget(const std::filesystem::path& file);
  void NoteBackup(const std::filesystem::path& backup);
  // The log line of a backup of `file`: "Saving unaltered backup copy of NAME file in PROGRAM/backup/".
  void ReportBackup(const std::filesystem::path& file);
  // Where the copy written by the last BackUp that returned true lies.
  const std::filesystem::path& LastBackupPath() const noexcept { return lastBackupPath_; }
  // When backups are on, raises EAbort 12 if the backup folder leads out of the program folder, so
  // that a run refuses it before its first change; then deletes what a killed run left
  // half-written there.
  void PrepareBackupFolder();
  // The game folder, chosen first when none is set (EAbort 10, 11); no "Required" test.
  std::filesystem::path GetGameFolder();
  // The override folder of the chosen game folder, made when missing (with its log line) and rid of
  // a killed run's leftovers; nothing, after an error line naming `name`, when it leads out of the
  // game folder through a link.
  std::optional<std::filesystem::path> OverrideFolderForWrites(const std::string& name);
  // The file `name` that neither its place nor the data folder holds, asked of the user with the
  // open-file dialog (after a debug line); raises EAbort 9 when the dialog is cancelled.
  std::filesystem::path AskForMissingFile(const std::string& name, TPatchFileKind kind);
  // Passes a log line to the owner.
  void Report(const std::string& text, uint32_t level);

  // The mod's data folder (program folder + "kestrundata" unless SetDataFolder named another) and the
  // backup folder (program folder + "backup").
  std::filesystem::path DataFolder() const;
  std::filesystem::path BackupFolder() const;
  // The mod's file `name` in the data folder (any letter case; it need not exist), or nothing after
  // the error line of ModFileInside.
  std::optional<std::filesystem::path> ModFilePath(const std::string& name);
  // False, after an error line, when `path`, an entry of the data folder, leads out of it through a
  // link: nothing from outside the mod's own folder is read or installed.
  bool ModFileInside(const std::filesystem::path& path);
  // Copies the mod's file `source` over `target` atomically and remembers `target` as this run's
  // copy, which is never backed up later in the run.
  void InstallModFile(const std::filesystem::path& source, const std::filesystem::path& target);
  // InstallModFile in two steps, for files copied together: the copy of `source` written beside
  // `target`, for the caller to commit; once committed, NoteFreshCopy.
  std::unique_ptr<common::TFileReplacement> WriteModFileCopy(const std::filesystem::path& source,
                                                             const std::filesystem::path& target);
  void NoteFreshCopy(const std::filesystem::path& target);
  // Deletes what a killed run left half-written in `folder`, once per folder and run. Called only
  // for folders this run has claimed (or folders inside them), so that another run's file in
  // progress is never taken for a leftover.
  void RemoveStaleTemporaries(const std::filesystem::path& folder);
  // Claims `folder` for the rest of the run; raises EFolderInUse when another run works in it.
  void ClaimFolder(const std::filesystem::path& folder);
  // The run's folder locks are kept in `locks` instead of the handler's own set, so that the caller
  // can claim the program folder before the run and keep it while the log is saved after it.
  void ShareFolderLocks(common::FolderLocks& locks) { folderLocks_ = &locks; }
  // The journal that starts recording the run once its game folder is chosen; not owned.
  void SetJournal(TJournalRecorder* journal) { journal_ = journal; }
  // The file system every change of the run goes through (the run's journaling one); not owned.
  void SetFiles(common::TFileSystem& files) { files_ = &files; }
  common::TFileSystem& Files() const noexcept { return *files_; }
  // The store that holds the copies the install list hands over until a later list changes them: such
  // a copy is found as if it were on disk. Not owned.
  void SetStore(TResourceStore& store) { store_ = &store; }

private:
  // How choosing the game folder fails: LocateFile and GetGameFolder raise their own codes.
  struct TGameFolderFailures {
    const char* NoFolderMessage;
    int32_t NoFolderCode;
    int32_t NoTalkTableCode;
  };
  void ChooseGameFolder(const TGameFolderFailures& failures);
  // The folder picker's request: with "LookupGameFolder" set, the game folder found by the lookup (of the game
  // "LookupGameNumber" names) is the answer offered first; each thing the lookup passed over is a debug line.
  TFolderRequest GameFolderRequest();
  bool GameFolderUsable() const;
  void TestRequiredFile();
  std::filesystem::path OverrideFolder() const;
  // The override folder, or nothing when it leads out of the game folder through a link.
  std::optional<std::filesystem::path> OverrideFolderInside() const;
  // The backup folder; raises EAbort 12 when it leads out of the program folder.
  std::filesystem::path BackupFolderInside() const;
  bool IsFreshCopy(const std::filesystem::path& file) const;
  // The file `name` in `folder` (any letter case): on disk, or a copy the store holds for it.
  std::optional<std::filesystem::path> ExistingFile(const std::filesystem::path& folder, const std::string& name);
  TOpenFileRequest DialogRequest(const std::string& name, TPatchFileKind kind) const;
  bool LocateChosenFile(const std::string& name, TPatchFileKind kind);
  bool LocateInOverride(const std::string& name, TPatchFileKind kind, bool replace);
  bool ReplaceInOverride(const std::string& name, const std::filesystem::path& overrideFolder);
  bool CopyBinaryToOverride(const std::string& name, const std::filesystem::path& overrideFolder);
  void SetLocated(std::filesystem::path folder, std::string name);
  // Copies the mod's file into override; no backup is due for it, now or later in the run.
  void CopyFresh(const std::filesystem::path& source, const std::filesystem::path& target);
  void RefuseUnsafePath(const std::filesystem::path& path, const std::string& root, const std::string& name);

  TPatcherDialogs& dialogs_;
  std::function<void(const std::string&, uint32_t)> report_;
  const TSettings* settings_ = nullptr;
  bool backupFiles_ = true;
  bool backupPending_ = true;
  bool installerMode_ = false;
  std::string fileName_;
  std::filesystem::path fileFolder_;
  std::filesystem::path gameFolder_;
  std::filesystem::path programFolder_;
  std::filesystem::path dataFolder_;
  common::TGameLookupPlaces lookupPlaces_ = common::TGameLookupPlaces::OfThisUser();
  std::optional<std::filesystem::path> presetGameFolder_;
  std::set<std::filesystem::path> cleanedFolders_;
  common::FolderLocks ownFolderLocks_{kRunLockFileName};
  common::FolderLocks* folderLocks_ = &ownFolderLocks_;
  TJournalRecorder* journal_ = nullptr;
  common::TFileSystem* files_ = &common::HostFileSystem();
  TResourceStore* store_ = nullptr;
  std::set<std::string> freshCopies_;
  std::filesystem::path lastBackupPath_;
};

} // namespace kestrun
