#include "patcher/engine/UPatchFileHandler.h"

#include "common/FileSystem.h"
#include "common/FileHelpers.h"
#include "common/HostPath.h"
#include "common/Text.h"
#include "patcher/engine/EngineErrors.h"
#include "patcher/instructions/InstructionKeys.h"

#include <filesystem>
#include <optional>
#include <system_error>

// The unaltered copies kept before a run changes a player's file.
namespace kestrun {

namespace fs = std::filesystem;

bool TPatchFileHandler::MakeBackup() { return backupPending_ && BackUp(fileFolder_ / fileName_); }

bool TPatchFileHandler::BackUp(const fs::path& file) {
  const std::optional<fs::path> backup = BackupTarget(file);
  if (!backup) return false;
  files_->KeepUnalteredCopy(file, *backup, common::TFolderSync::Now);
  NoteBackup(*backup);
  return true;
}

std::optional<fs::path> TPatchFileHandler::BackupTarget(const fs::path& file) {
  // A file this run installed holds nothing of the player's: a backup of it would later "restore"
  // the mod's own copy.
  if (!backupFiles_ || IsFreshCopy(file)) return std::nullopt;
  const fs::path backupFolder = BackupFolderInside();
  if (!files_->FolderExists(backupFolder)) files_->CreateFolderPath(backupFolder);
  RemoveStaleTemporaries(backupFolder);
  // The first backup of a name is the player's original and stays untouched for good.
  const std::string name = file.filename().string();
  if (files_->ExistingChildFile(backupFolder, name)) return std::nullopt;
  return backupFolder / name;
}

void TPatchFileHandler::NoteBackup(const fs::path& backup) { lastBackupPath_ = backup; }

void TPatchFileHandler::ReportBackup(const fs::path& file) {
  Report("Saving unaltered backup copy of " + file.filename().string() + " file in " + ShownFolder(programFolder_) +
             "backup/",
         llInstall);
}

void TPatchFileHandler::PrepareBackupFolder() {
  if (backupFiles_) {
    RemoveStaleTemporaries(BackupFolderInside());
  } else if (files_->ResolveInside(programFolder_, "backup")) {
    RemoveStaleTemporaries(BackupFolder());
  }
}

} // namespace kestrun
