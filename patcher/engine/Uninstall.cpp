#include "patcher/engine/Uninstall.h"

#include "common/FolderLocks.h"
#include "patcher/engine/UPatchFileHandler.h"

#include <optional>

namespace kestrun {

TUndoReport UninstallMod(const std::filesystem::path& programFolder, const TJournalPlace& place,
                         const TUndoOptions& options) {
  common::FolderLocks folders(kRunLockFileName);
  ClaimJournalFolders(folders, programFolder, place.GameFolder);
  RemoveProgramFolderTemporaries(programFolder.string());
  // Taken over only while both folders are held: it moves a record into the game folder.
  const std::optional<TOldJournalNote> note = AdoptOldJournal(programFolder, place);
  TUndoReport report = UndoJournal(place, options);
  if (note) {
    report.Lines.insert(report.Lines.begin(), TUndoLine{note->Ignored ? llWarning : llInstall, note->Text, {}});
  }
  return report;
}

} // namespace kestrun
