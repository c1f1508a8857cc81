/*
 * Puts backed-up 2da tables back into the game, one at a time and after asking the user, and
 * writes the outcome to the report. Restore2da walks the backup paths in data_; RestoreBackup
 * picks a question by where the table now lies, and Locate lets the user point to a file instead.
 * A table to be replaced goes through ReplaceTable, which saves and deletes it before handing over
 * to StoreAndMove; a table missing from the override can go straight to StoreAndMove. That last
 * step copies the backup aside and then moves the backup itself into the game. Both steps test
 * their paths before they touch a file.
 */
#include "remover/app/RemovalRun.h"

#include "common/AtomicFile.h"
#include "common/Cp1252.h"
#include "common/FileHelpers.h"
#include "common/HostPath.h"
#include "common/Text.h"
#include "remover/app/Common.h"
#include "remover/app/RemoverUi.h"
#include "remover/app/modRecurse.h"

#include <utility>
#include <vector>

namespace unweave {

namespace fs = std::filesystem;

namespace {

// Asked when the table lies directly in the override folder. The result is a rich-text fragment
// without a document frame: the backslash codes switch colour and weight, and the name is inserted
// as it stands.
std::string QuestionE(const std::string& name) {
  return "2da replacement is enabled. Would you like to replace the \\cf5 " + name +
         "\\cf1  in the override with the backup copy generated when you installed this mod?\\par \r\n"
         "\\par \r\n"
         "\\cf10\\ul\\b NOTE:\\b0\\ulnone\\cf1  The \\cf5 " +
         name +
         "\\cf1  in the override will be backed up in a folder named \\cf5 Backup Uninstall\\cf1\\ located in the "
         "folder this program is being run from.\\par \r\n"
         "\\par \r\n"
         "\\cf10\\ul\\b NOTE ALSO:\\b0\\ulnone\\cf2  If you have installed \\i any\\i0  mods that have altered the "
         "\\cf5 " +
         name +
         " \\cf2 since you installed this one then replacing it is probably a bad idea and \\b UNLESS\\b0  you "
         "\\b REALLY\\b0\\ know what you are doing then you are advised \\b NOT\\b0  to replace it.";
}

// Asked when Game is 1 and the override has no such table. A yes overwrites nothing, so the text
// carries no note about a saved copy.
std::string QuestionG1(const std::string& name) {
  return "2da replacement is enabled.\\par \r\n"
         "However, no \\cf5 " +
         name +
         "\\cf1  was found in the override.\\par \r\n"
         "\\par \r\n"
         "Restore the backup \\cf5 " +
         name + "\\cf1  anyway?";
}

// Asked when Game is not 1 and the table is not directly in the override. The location passes
// through DoubleSlash because a single backslash would start a control word in rich text. An empty
// location, used when the search found nothing, leaves that place in the sentence blank.
std::string QuestionG2(const std::string& name, const std::string& location) {
  return "2da replacement is enabled. Would you like to replace the \\cf5 " + name + "\\cf1  located at \\cf5 \r\n" +
         DoubleSlash(location) +
         "\\cf1 with the backup copy generated when you installed this mod?\\par \r\n"
         "\\par \r\n"
         "Selecting \\cf7\\b yes\\b0\\cf1  will replace the file.\\par \r\n"
         "Selecting \\cf7\\b no\\b0\\cf1  will allow you to locate the replace target yourself.\\par \r\n"
         "Selecting \\cf7\\b cancel\\b0\\cf1  will abort and allow you to do it manually.\\par \r\n"
         "\r\n"
         "\\cf10\\ul\\b NOTE:\\b0\\ulnone\\cf1  The \\cf5 " +
         name +
         "\\cf1  in the override will be backed up in a folder named \\cf5 Backup Uninstall\\cf1\\ located in the "
         "folder this program is being run from.\\par \r\n"
         "\\par \r\n"
         "\\cf10\\ul\\b NOTE ALSO:\\b0\\ulnone\\cf2  If you have installed any mods that have altered the \\cf5 " +
         name +
         "\\cf2  since you installed this one then replacing it is probably a bad idea and \\b UNLESS\\b0  you "
         "\\b REALLY\\b0\\ know what you are doing then you are advised \\b NOT\\b0  to replace it.";
}

// The name of a host file as the report shows it.
std::string ShownName(const fs::path& path) { return common::Utf8ToCp1252(path.filename().string()); }

} // namespace

// Does nothing unless the instruction file switched the restoration on. The backup list was filled
// when the instructions were loaded, so the folder is not searched again here.
void TRemovalRun::Restore2da() {
  if (!data_.Restore2da) return;
  if (!data_.BackupsFound) {
    report_.Append(
        "\\cf1\\b QRestore2da: \\cf10 Prompt Failure \\cf6 (No 2da backups found to restore.)\\cf1\\b0\\par\r\n");
    return;
  }
  // These lines each end in their own "\par", so the one added here leaves a blank line below the
  // block. Clearing the text keeps a second call from reporting the same tables again.
  if (!data_.MissingBackupLines.empty()) {
    report_.Append(data_.MissingBackupLines + "\\par\r\n");
    data_.MissingBackupLines.clear();
  }
  for (const fs::path& backup : data_.BackupPaths) {
    RestoreBackup(backup);
    // Lets the window handle its waiting events between two tables, as a long list would otherwise
    // hold them up.
    ui_.ProcessPendingEvents();
  }
}

// Decides the fate of one table. The order is fixed: path checks first, then the table directly in
// the override, then the case Game 1, and last the wider search. Each case that applies ends the
// method, so a table is asked about under one heading, though Locate may add further prompts.
void TRemovalRun::RestoreBackup(const fs::path& backup) {
  const std::string name = ShownName(backup);
  const std::string title = "Confirm " + name + " replacement";
  const fs::path overrideFolder = common::ResolveChild(gamePath_, "override");
  const fs::path defaultTarget = common::ResolveChild(overrideFolder, backup.filename().string());
  // Nothing is asked about a table whose backup or place in the game leads elsewhere through a link.
  if (!common::IsBelow(backup, programFolder_)) {
    RefuseUnsafeHostPath(backup);
    return;
  }
  if (!common::IsBelow(defaultTarget, gamePath_)) {
    RefuseUnsafeHostPath(defaultTarget);
    return;
  }

  if (FileExists(defaultTarget)) {
    // Answer 0 is yes and 1 is no. Another value matches neither test, so the table is left alone
    // without a report line.
    const int32_t answer = AskYesNo(QuestionE(name), title, 7500);
    if (answer == 0) ReplaceTable(backup, defaultTarget, TRestoreQuestion::E);
    if (answer == 1)
      report_.Append("\\cf1 QRestore2da: \\cf5 User declined \\cf1 " + name + "\\cf5  replacement.\\par\r\n");
    return;
  }
  // With Game 1 there is no search beyond the override folder: a yes moves the backup to the
  // default target. Nothing is there to save or delete, which is why ReplaceTable is skipped.
  if (data_.Game == 1) {
    const int32_t answer = AskYesNo(QuestionG1(name), title, -1);
    if (answer == 0) StoreAndMove(backup, defaultTarget, TRestoreQuestion::G1);
    if (answer == 1) {
      report_.Append("\\cf1 QRestore2da: \\cf4 No 2das found in override. \\cf1 " + name +
                     "\\cf4  not restored.\\par\r\n");
    }
    return;
  }
  // Looks for the file name starting from the override folder. A miss becomes an empty path, and
  // the steps below use that emptiness as their sign for "nothing located".
  const TFindResult found = RecurseFiles_FindFile(overrideFolder, backup.filename().string(), true);
  const fs::path located = found.Found ? found.FoundPath : fs::path();
  // The located path was not covered by the earlier checks, which tested the default target, so it
  // needs its own before its location is shown.
  if (!located.empty() && !common::IsBelow(located, gamePath_)) {
    RefuseUnsafeHostPath(located);
    return;
  }
  std::string prompt = QuestionG2(name, located.empty() ? std::string() : HostDisplayForm(located));
  const int32_t answer = Ask(prompt, {.sTitle = title,
                                      .iIcon = 2,
                                      .iButtons = 3,
                                      .sButtonText1 = "&Yes",
                                      .sButtonText2 = "&No",
                                      .sButtonText3 = "&Cancel",
                                      .DefaultButton_MinusOne = 2,
                                      .lRequestedWidth = 7500});
  // The three buttons map to 0, 1 and 2: replace the located file, choose another by hand, or give
  // up on this table. Only the last one writes its report line here; the other two leave that to
  // the methods they call.
  if (answer == 0) ReplaceTable(backup, located, TRestoreQuestion::G2);
  if (answer == 1) Locate(backup, name);
  if (answer == 2) report_.Append("\\cf1 QRestore2da: " + name + "\\cf4  replacement aborted.\\par\r\n");
}

// Repeats the file dialog until the user picks a file with the backup's name or agrees to stop. A
// cancelled dialog, an empty path and a wrong name are treated alike and lead to the same
// question.
void TRemovalRun::Locate(const fs::path& backup, const std::string& name) {
  const std::string startFolder = common::ResolveChild(gamePath_, "override").string() + "/";
  for (;;) {
    const TOpenDialogResult chosen = ui_.CommonDialogShowOpen("Locate " + name, "2da Files (*.2da)|*.2da", startFolder);
    // Only the file name is compared, without regard to case: for "spells.2da" a pick of
    // "Spells.2DA" is accepted, "feat.2da" is not. The folder does not matter here;
    // RestorePathsSafe refuses a pick outside the game folder later.
    if (!chosen.Failed && !chosen.Path.empty() &&
        common::EqualsIgnoreCase(fs::path(chosen.Path).filename().string(), backup.filename().string())) {
      ReplaceTable(backup, chosen.Path, TRestoreQuestion::Locate);
      return;
    }
    const int32_t answer = AskYesNo(
        "Invalid file - Would you like to abort this \\cf5 " + name + "\\cf1  replacement operation?", "Hmm", -1);
    // The question is whether to abort, so 1 (no) means try again and 0 (yes) means stop. Other
    // values stop too, but without a report line.
    if (answer == 1) continue;
    if (answer == 0) {
      report_.Append("\\cf1 QRestore2da: \\cf5 User aborted 2da replacement for \\cf1 " + name + "\\par\r\n");
    }
    return;
  }
}

fs::path TRemovalRun::BackupUninstallFolderPath() const {
  return common::ResolveChild(programFolder_, "Backup Uninstall");
}

// Prepares the folder that receives the copies. On false the failure has been reported and
// counted, and the caller must return before it changes the table, because no copy could be kept.
bool TRemovalRun::BackupUninstallFolderReady(const std::string& name) {
  const fs::path folder = BackupUninstallFolderPath();
  int32_t lngError = 0;
  const std::string status = CreateFolderString(folder, lngError);
  if (lngError != 0) {
    report_.Append("\\cf1 QRestore2da: \\cf10 Failure Creating \\cf1 Backup Uninstall\\cf10  - \\cf7 " + status +
                   "\\par\r\n");
    Count(lngError);
    NotRestoredWithoutACopy(name);
    return false;
  }
  // Leftover temporary files are cleared once the folder is known to exist and before new copies
  // are written to it.
  common::AtomicFile::RemoveStaleTemporaries(folder);
  return true;
}

void TRemovalRun::NotRestoredWithoutACopy(const std::string& name) {
  report_.Append("\\cf1 QRestore2da: \\cf4 No copy kept. \\cf1 " + name + "\\cf4  not restored.\\par\r\n");
}

bool TRemovalRun::RestorePathsSafe(const fs::path& backup, const fs::path& target, bool savesTarget) {
  // All are tested before the first file is touched, so a refusal never leaves a table half restored.
  const fs::path folder = BackupUninstallFolderPath();
  // An empty target (nothing found, "&Yes" all the same) names no file: its operations fail on their own.
  std::vector<std::pair<fs::path, const fs::path*>> paths = {
      {target.empty() ? gamePath_ : target, &gamePath_},
      {backup, &programFolder_},
      {folder, &programFolder_},
      {common::ResolveChild(folder, "original install backup." + backup.filename().string()), &programFolder_}};
  // `savesTarget` tells whether the caller is about to copy the target into the folder.
  // StoreAndMove passes false, as it writes no such copy, and the extra path is then left out.
  if (savesTarget) paths.emplace_back(common::ResolveChild(folder, target.filename().string()), &programFolder_);
  // Each path is paired with the root it must stay under: the game folder for the target, the
  // program folder for the rest. The roots are pointers to members, so they outlive this list. The
  // first path that fails is the one reported.
  for (const auto& [path, root] : paths) {
    if (!common::IsBelow(path, *root)) {
      RefuseUnsafeHostPath(path);
      return false;
    }
  }
  return true;
}

// Swaps a table in the game for its backup. The steps must keep this order: copy the target aside,
// delete it, then bring in the backup. Deleting first would lose the table if the copy failed.
// `from` affects just the spacing of the report here and is passed on to StoreAndMove.
void TRemovalRun::ReplaceTable(const fs::path& backup, const fs::path& target, TRestoreQuestion from) {
  if (!RestorePathsSafe(backup, target, true)) return;
  if (!BackupUninstallFolderReady(ShownName(backup))) return;
  const fs::path folder = BackupUninstallFolderPath();
  const std::string targetName = ShownName(target);
  // The saved copy keeps the target's own file name. For "spells.2da" the folder ends up with
  // "spells.2da" from the game and "original install backup.spells.2da" from StoreAndMove; the
  // prefix keeps the two apart.
  const fs::path saved = common::ResolveChild(folder, target.filename().string());
  const std::string savedShown = "Backup Uninstall\\\\" + targetName;
  int32_t lngError = 0;
  // A copy from an earlier run is removed first, so the folder holds one saved copy per name, the
  // latest. A failed deletion is reported and counted, but the copy is still tried.
  if (FileExists(saved)) {
    report_.Append("\\cf1 QRestore2da: " + KillFileString(saved, savedShown, lngError) + "\\par\r\n");
    Count(lngError);
  }
  const std::string copyStatus = FileCopyString(target, saved, lngError);
  if (lngError == 0) {
    report_.Append(std::string("\\cf1 QRestore2da: \\cf3 FileCopy \\cf1") + (from == TRestoreQuestion::E ? "" : " ") +
                   DisplayName(target) + "\\cf3  to \\cf1 " + savedShown + "\\par\r\n");
  } else { // the table stays in the game: it is deleted only once its copy is kept
    report_.Append("\\cf1 QRestore2da: \\cf10 Failure FileCopy \\cf1 " + DisplayName(target) + "\\cf10  to \\cf1 " +
                   savedShown + " - \\cf7 " + copyStatus + "\\par\r\n");
    Count(lngError);
    NotRestoredWithoutACopy(ShownName(backup));
    return;
  }
  // Frees the name for the move in StoreAndMove. A failure here is counted and does not stop the
  // restoration; the move is still attempted and reports its own result.
  report_.Append("\\cf1 QRestore2da: " + KillFileString(target, DisplayName(target), lngError) + "\\par\r\n");
  Count(lngError);
  StoreAndMove(backup, target, from);
}

// Copies the backup aside, then moves it to the target. It is reached from ReplaceTable or
// directly from RestoreBackup, so it runs the path test itself instead of relying on a caller.
void TRemovalRun::StoreAndMove(const fs::path& backup, const fs::path& target, TRestoreQuestion from) {
  if (!RestorePathsSafe(backup, target, false)) return;
  const std::string name = ShownName(backup);
  // After a replacement the folder holds the table's copy already; a restoration on its own makes it first.
  if (from == TRestoreQuestion::G1 && !BackupUninstallFolderReady(name)) return;
  const fs::path folder = BackupUninstallFolderPath();
  const fs::path kept = common::ResolveChild(folder, "original install backup." + backup.filename().string());
  const std::string keptShown = "Backup Uninstall\\\\original install backup." + name;
  int32_t lngError = 0;
  // Clears a kept copy from an earlier run, in the same way as ReplaceTable does for the saved
  // table.
  if (FileExists(kept)) {
    report_.Append("\\cf1 QRestore2da: " + KillFileString(kept, keptShown, lngError) + "\\par\r\n");
    Count(lngError);
  }
  const std::string copyStatus = FileCopyString(backup, kept, lngError);
  if (lngError == 0) {
    report_.Append("\\cf1 QRestore2da: \\cf3 FileCopy \\cf1 " + DisplayName(backup) + "\\cf3  to \\cf1 " + keptShown +
                   "\\par\r\n");
  } else { // the patcher's backup still goes into the game, where it is kept as the live table
    report_.Append("\\cf1 QRestore2da: \\cf10 Failure Copying \\cf1 " + DisplayName(backup) + "\\cf10  to \\cf1 " +
                   keptShown + " - \\cf7 " + copyStatus + "\\par\r\n");
    Count(lngError);
  }
  // A move, not a copy: on success the backup leaves its folder, and the copy made above is what
  // remains of it on the program's side. The error code is counted before it is tested, so success
  // and failure both pass through Count.
  const std::string moveStatus = RenameFileString(backup, target, lngError);
  Count(lngError);
  if (lngError == 0) {
    report_.Append(std::string("\\cf1 QRestore2da: \\cf3 Renamed \\cf1") +
                   (from == TRestoreQuestion::Locate ? "" : " ") + DisplayName(backup) + "\\cf3  to \\cf1 " +
                   DisplayName(target) + "\\par\r\n");
    return;
  }
  // The shared start of the failure line. The cases below differ only in colour codes and spacing,
  // so a change of wording has to be made in each of them.
  const std::string failure = "\\cf1 QRestore2da: \\cf10 Failure Renaming \\cf1 " + DisplayName(backup) + "\\cf10  to ";
  switch (from) {
    case TRestoreQuestion::E:
      report_.Append(failure + "\\cf1 " + DisplayName(target) + " - \\cf7" + moveStatus + "\\par\r\n");
      break;
    case TRestoreQuestion::G1:
      report_.Append(failure + DisplayName(target) + " - \\cf7 " + moveStatus + "\\par\r\n");
      break;
    case TRestoreQuestion::G2:
    case TRestoreQuestion::Locate:
      report_.Append(failure + "\\cf1 " + DisplayName(target) + " - \\cf7 " + moveStatus + "\\par\r\n");
      break;
  }
}

} // namespace unweave
