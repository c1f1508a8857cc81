/*
 * Finds the file on disk that a work item changes, first copying the mod's or the user's file into
 * place when needed. LocateFile is the entry: it branches on mode and file kind, records the
 * result through SetLocated, and GetFilePath later joins the recorded folder and name. Two pieces
 * of state decide whether a backup is due: backupPending_ is raised at the start of each
 * LocateFile and lowered for files taken from the data folder, while freshCopies_ remembers those
 * files for the rest of the run. The program and data folders have to be set before a file is
 * located in installer mode.
 */
#include "patcher/engine/UPatchFileHandler.h"

#include "common/AtomicFile.h"
#include "common/FileHelpers.h"
#include "common/HostPath.h"
#include "common/Text.h"
#include "patcher/instructions/InstructionKeys.h"
#include "patcher/engine/EngineErrors.h"
#include "patcher/engine/ResourceStore.h"

#include <filesystem>
#include <optional>
#include <system_error>

namespace kestrun {

namespace fs = std::filesystem;

namespace {

std::string NotFoundMessage(const std::string& name) {
  return "Error! Unable to locate file to patch, \"" + name + "\" file not found!";
}

// The last three characters of the name in lower case ("*" for an empty name).
std::string ExtensionOf(const std::string& name) {
  // A name of three characters or fewer is used whole, which keeps the offset from wrapping below
  // zero. "sword.UTI" has nine characters, so the offset is 6 and the result "uti".
  std::string e = common::ToLowerAscii(name.size() > 3 ? name.substr(name.size() - 3) : name);
  return e.empty() ? "*" : e;
}

// Compares exactly, so it relies on ExtensionOf having lowered the letters. DialogRequest adds the
// pattern: "uti" becomes "Item (*.uti)|*.uti".
std::string GffFilterDescription(const std::string& e) {
  if (e == "uti") return "Item (*.uti)";
  if (e == "utc") return "Creature (*.utc)";
  if (e == "utm") return "Store (*.utm)";
  if (e == "utp") return "Placeable (*.utp)";
  if (e == "dlg") return "Dialog (*.dlg)";
  if (e == "gff") return "GFF file (*.gff)";
  return "All files (*.*)";
}

// The key under which a file this run installed is remembered: one text for every spelling of its
// path.
std::string FreshCopyKey(common::TFileSystem& files, const fs::path& file) { return files.ResolvedPath(file).string(); }

} // namespace

TPatchFileHandler::TPatchFileHandler(TPatcherDialogs& dialogs) : dialogs_(dialogs) {}

std::string ShownFolder(const fs::path& folder) { return common::WithTrailingSeparator(folder.string()); }

void TPatchFileHandler::SetProgramFolder(const fs::path& folder) {
  programFolder_ = common::WithoutTrailingSeparator(folder);
}

void TPatchFileHandler::SetDataFolder(const fs::path& folder) {
  // Without the trailing separator filename() yields the folder's own name, which ModFileInside
  // and AskForMissingFile put in their messages; for "mods/data/" it would be empty.
  dataFolder_ = common::WithoutTrailingSeparator(folder);
}

fs::path TPatchFileHandler::DataFolder() const {
  // A folder that was set wins. The default is worked out on each call, so it follows a later
  // SetProgramFolder.
  if (!dataFolder_.empty()) return dataFolder_;
  return files_->ResolveChild(programFolder_, "kestrundata");
}

fs::path TPatchFileHandler::BackupFolder() const { return files_->ResolveChild(programFolder_, "backup"); }

// Not checked for links that lead out of the game folder. OverrideFolderForWrites uses it only to
// name the refused folder; the path it writes to comes from OverrideFolderInside.
fs::path TPatchFileHandler::OverrideFolder() const { return files_->ResolveChild(gameFolder_, "override"); }

std::optional<fs::path> TPatchFileHandler::OverrideFolderInside() const {
  return files_->ResolveInside(gameFolder_, "override");
}

fs::path TPatchFileHandler::BackupFolderInside() const {
  // A backup folder linked elsewhere would let a mod's file names choose files outside to write.
  if (!files_->ResolveInside(programFolder_, "backup")) {
    throw EAbort(common::UnsafePathMessage(ShownFolder(BackupFolder()), "program") + ", unable to keep backup copies!",
                 EAbort::kErrUnsafeBackupFolder);
  }
  return BackupFolder();
}

void TPatchFileHandler::RefuseUnsafePath(const fs::path& path, const std::string& root, const std::string& name) {
  // Only logs the refusal; the caller must still turn back by returning false or nothing.
  Report(common::UnsafePathMessage(path, root) + ", skipping " + name + "...", llError);
}

std::optional<fs::path> TPatchFileHandler::ModFilePath(const std::string& name) {
  // Resolved before the check, so that the entry found on disk is tested whatever its letter case.
  // A returned path need not exist, which is why callers test FileExists themselves.
  fs::path path = files_->ResolveChild(DataFolder(), name);
  if (!ModFileInside(path)) return std::nullopt;
  return path;
}

bool TPatchFileHandler::ModFileInside(const fs::path& path) {
  if (files_->IsBelow(path, DataFolder())) return true;
  RefuseUnsafePath(path, DataFolder().filename().string(), path.filename().string());
  return false;
}

void TPatchFileHandler::Report(const std::string& text, uint32_t level) {
  // Without SetReport the function is empty, and calling an empty std::function would throw.
  if (report_) report_(text, level);
}

void TPatchFileHandler::RemoveStaleTemporaries(const fs::path& folder) {
  // The insert fails for a folder already cleaned, so a later call cannot take this run's own
  // half-written files for leftovers. Dropping the separator makes "override" and "override/" one
  // entry.
  if (folder.empty() || !cleanedFolders_.insert(common::WithoutTrailingSeparator(folder)).second) return;
  files_->RemoveStaleTemporaries(folder);
}

void RemoveProgramFolderTemporaries(const fs::path& programFolder, common::TFileSystem& files) {
  files.RemoveStaleTemporaries(programFolder);
  if (files.ResolveInside(programFolder, "backup")) {
    files.RemoveStaleTemporaries(files.ResolveChild(programFolder, "backup"));
  }
}

void TPatchFileHandler::ClaimFolder(const fs::path& folder) {
  // The lock is kept in *folderLocks_, the handler's own set or the shared one, so it outlasts
  // this call.
  if (!files_->LockFolder(*folderLocks_, folder)) throw EFolderInUse(ShownFolder(folder));
}

// Folder and name change together so that they describe one file. A LocateFile that returns false
// leaves the earlier pair standing, so its result must be checked before GetFilePath is used.
void TPatchFileHandler::SetLocated(fs::path folder, std::string name) {
  fileFolder_ = std::move(folder);
  fileName_ = std::move(name);
}

TOpenFileRequest TPatchFileHandler::DialogRequest(const std::string& name, TPatchFileKind kind) const {
  TOpenFileRequest request;
  request.FileName = name;
  request.Title = "Please select your " + name + " file.";
  const std::string e = ExtensionOf(name);
  switch (kind) {
    case pfkTLK:
      request.DefaultExt = "tlk";
      request.Filter = "TLK file|*.tlk";
      break;
    case pfkTwoDA:
      request.DefaultExt = "2da";
      request.Filter = "2DA file|*.2da";
      break;
    case pfkGFF:
      request.DefaultExt = e;
      request.Filter = GffFilterDescription(e) + "|*." + e;
      break;
    case pfkBinary:
      request.DefaultExt = e;
      request.Filter = common::ToUpperAscii(e) + " File (*." + e + ")|*." + e;
      // Replaces the general title set above, because a binary file is expected from the mod and
      // not from the player's game.
      request.Title = "Please select the " + name + " file that came with this Mod.";
      break;
  }
  return request;
}

bool TPatchFileHandler::LocateFile(const std::string& name, TPatchFileKind kind, bool replace) {
  // Raised again for each item, since CopyFresh may have lowered it for the one before; otherwise
  // a player's file located next would get no backup.
  backupPending_ = true;
  // A name from the instruction file is joined to game and data folders; anything but a plain
  // file name could lead outside them.
  if (!common::IsPlainFileName(name)) {
    Report("Invalid file name \"" + name + "\" encountered, skipping...", llError);
    return false;
  }
  if (!installerMode_) return LocateChosenFile(name, kind);
  // Once a usable folder is chosen, later items skip both steps, so the required file is tested
  // only right after a choice.
  if (!GameFolderUsable()) {
    ChooseGameFolder(
        {"Error! Invalid game folder specified!", EAbort::kErrLocateInvalidFolder, EAbort::kErrLocateNoDialogTlk});
    TestRequiredFile();
  }
  if (kind == pfkTLK) {
    // The talk table is edited in place, so there is no blueprint or dialog to fall back on and a
    // missing one ends the run. The name found on disk is recorded, which may differ from the
    // requested one in letter case.
    std::optional<fs::path> table = files_->ExistingChildFile(gameFolder_, name);
    if (!table) throw EAbort(NotFoundMessage(name), EAbort::kErrTalkTableNotFound);
    SetLocated(gameFolder_, table->filename().string());
    return true;
  }
  return LocateInOverride(name, kind, replace);
}

bool TPatchFileHandler::LocateChosenFile(const std::string& name, TPatchFileKind kind) {
  std::optional<std::string> chosen = dialogs_.ExecuteOpenFile(DialogRequest(name, kind));
  if (!chosen) return false;
  // A bare relative name has an empty parent path, which would leave no folder to claim or record.
  const fs::path path = fs::absolute(*chosen);
  fs::path folder = path.parent_path();
  // The claim has to come before the cleanup, and the folder is moved from only after both have
  // used it.
  ClaimFolder(folder);
  RemoveStaleTemporaries(folder);
  SetLocated(std::move(folder), path.filename().string());
  return true;
}

std::optional<fs::path> TPatchFileHandler::OverrideFolderForWrites(const std::string& name) {
  const std::optional<fs::path> inside = OverrideFolderInside();
  if (!inside) {
    RefuseUnsafePath(ShownFolder(OverrideFolder()), "game", name);
    return std::nullopt;
  }
  // Runs only after the link check, so no folder is created outside the game folder.
  if (!files_->FolderExists(*inside)) {
    files_->CreateFolderPath(*inside);
    Report("No Override folder found, creating it at " + ShownFolder(gameFolder_) + "override/.", llInstall);
  }
  RemoveStaleTemporaries(*inside);
  return inside;
}

// The order of the tests sets the outcome. `replace` comes before the kind, so a binary file with
// it set overwrites the copy in override, while without it an existing one is kept. Other kinds
// use the file in override first, then the mod's blueprint, then the user's choice.
bool TPatchFileHandler::LocateInOverride(const std::string& name, TPatchFileKind kind, bool replace) {
  const std::optional<fs::path> writable = OverrideFolderForWrites(name);
  if (!writable) return false;
  const fs::path& overrideFolder = *writable;
  if (replace) return ReplaceInOverride(name, overrideFolder);
  if (kind == pfkBinary) return CopyBinaryToOverride(name, overrideFolder);

  if (std::optional<fs::path> existing = ExistingFile(overrideFolder, name)) {
    Report("Modifying file \"" + name + "\" found in Override folder...", llInstall);
    SetLocated(overrideFolder, existing->filename().string());
    // A file this run copied from the data folder holds nothing of the player's: backing it up
    // would later "restore" the mod's own table.
    if (IsFreshCopy(*existing)) backupPending_ = false;
    return true;
  }
  const std::optional<fs::path> blueprint = ModFilePath(name);
  if (!blueprint) return false;
  if (files_->FileExists(*blueprint)) {
    CopyFresh(*blueprint, overrideFolder / name);
    Report("Copying file \"" + name + "\" to Override folder...", llInstall);
    SetLocated(overrideFolder, name);
    return true;
  }
  // This copy does not go through CopyFresh: the file is the user's own, so its backup stays due.
  // A cancelled dialog throws before anything is written to override.
  files_->CopyFileContents(AskForMissingFile(name, kind), overrideFolder / name);
  Report("Copying file \"" + name + "\" to Override folder...", llInstall);
  SetLocated(overrideFolder, name);
  return true;
}

bool TPatchFileHandler::ReplaceInOverride(const std::string& name, const fs::path& overrideFolder) {
  const std::optional<fs::path> source = ModFilePath(name);
  if (!source) return false;
  // Tested before the player's file is touched, so a missing mod file causes neither a backup nor
  // a change.
  if (!files_->FileExists(*source)) {
    Report("Unable to locate file \"" + name + "\" to install, skipping...", llError);
    return false;
  }
  fs::path target = overrideFolder / name;
  if (std::optional<fs::path> existing = ExistingFile(overrideFolder, name)) {
    // Keeps the spelling on disk. With "sword.UTI" present and "Sword.uti" requested, a
    // case-sensitive file system would otherwise end up with two files.
    target = *existing;
    SetLocated(overrideFolder, existing->filename().string());
    // Must come before CopyFresh, which overwrites the player's content.
    BackUp(target);
    // The mod's copy replaces the player's in one atomic step instead of delete-then-copy, so a
    // crash in between cannot leave the game without the file; like a fresh file it is writable.
    files_->ClearReadOnly(target);
    Report("Updating and replacing file " + name + " in Override folder...", llInstall);
  } else {
    Report("Updating and copying file " + name + " to Override folder...", llInstall);
  }
  CopyFresh(*source, target);
  SetLocated(overrideFolder, target.filename().string());
  return true;
}

bool TPatchFileHandler::CopyBinaryToOverride(const std::string& name, const fs::path& overrideFolder) {
  // A copy held only by the store also counts as existing.
  if (ExistingFile(overrideFolder, name)) {
    Report("A file named \"" + name + "\" already exists in the Override folder. Skipping...", llWarning);
    return false;
  }
  const std::optional<fs::path> source = ModFilePath(name);
  if (!source) return false;
  if (!files_->FileExists(*source)) {
    Report("Unable to locate file \"" + name + "\" to install, skipping...", llError);
    return false;
  }
  CopyFresh(*source, overrideFolder / name);
  Report("Copying file " + name + " to Override folder...", llInstall);
  SetLocated(overrideFolder, name);
  return true;
}

fs::path TPatchFileHandler::AskForMissingFile(const std::string& name, TPatchFileKind kind) {
  Report("No file blueprint found in " + DataFolder().filename().string() + " folder, asking for file location...",
         llDebug);
  std::optional<std::string> chosen = dialogs_.ExecuteOpenFile(DialogRequest(name, kind));
  if (!chosen) throw EAbort(NotFoundMessage(name), EAbort::kErrFileNotFound);
  return *chosen;
}

void TPatchFileHandler::CopyFresh(const fs::path& source, const fs::path& target) {
  InstallModFile(source, target);
  // Lowered only after the copy succeeded. This flag covers the current item; the entry made by
  // InstallModFile covers later items that locate the same file.
  backupPending_ = false;
}

void TPatchFileHandler::InstallModFile(const fs::path& source, const fs::path& target) {
  // The whole file is replaced: a copy held for it is not written after.
  if (store_ != nullptr) store_->DropCopy(target);
  files_->CopyFileContents(source, target);
  // Noted after the copy, so a copy that throws does not mark the player's file as one of the
  // run's own.
  NoteFreshCopy(target);
}

std::unique_ptr<common::TFileReplacement> TPatchFileHandler::WriteModFileCopy(const fs::path& source,
                                                                              const fs::path& target) {
  // The target keeps its old content until the caller commits the returned object. Unlike
  // InstallModFile, this neither drops a held copy nor notes the target as fresh.
  std::unique_ptr<common::TFileReplacement> copy = files_->BeginReplace(target);
  copy->Write(files_->ReadWholeFile(source));
  return copy;
}

void TPatchFileHandler::NoteFreshCopy(const fs::path& target) { freshCopies_.insert(FreshCopyKey(*files_, target)); }

bool TPatchFileHandler::IsFreshCopy(const fs::path& file) const {
  // Uses the same key as NoteFreshCopy, so a different spelling of the path still matches.
  return freshCopies_.count(FreshCopyKey(*files_, file)) > 0;
}

std::optional<fs::path> TPatchFileHandler::ExistingFile(const fs::path& folder, const std::string& name) {
  // A held copy may not be on disk yet. Searching the disk alone would miss it, and
  // LocateInOverride would install the blueprint again.
  if (store_ != nullptr) {
    if (std::optional<fs::path> held = store_->HeldCopyIn(folder, name)) return held;
  }
  return files_->ExistingChildFile(folder, name);
}

fs::path TPatchFileHandler::GetFilePath() const {
  if (fileFolder_.empty()) throw EAbort("Error! No install path has been set!", EAbort::kErrNoInstallPath);
  if (fileName_.empty()) throw EAbort("Error! No file to install is specified!", EAbort::kErrNoFileToInstall);
  const fs::path path = fileFolder_ / fileName_;
  // A file absent from disk is still accepted when the store holds a copy of it, so callers must
  // not assume that the returned path can be opened directly.
  if (!files_->FileExists(path) && (store_ == nullptr || !store_->HoldsCopy(path))) {
    throw EAbort("Error! File \"" + path.string() + "\" set to be patched does not exist!",
                 EAbort::kErrFileToPatchMissing);
  }
  return path;
}

} // namespace kestrun
