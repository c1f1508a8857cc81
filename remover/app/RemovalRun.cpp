/*
 * Carries out one removal, from the confirmation prompt to the saved report, driven by the loaded
 * instructions. The confirmation, the folder claims and the path checks come before the first
 * deletion, so each can end the run early; the file list, prompted deletions, prompted restores
 * and 2DA tables follow in that order. The steps share report_, which gathers their lines and
 * counts, and gamePath_, below which instruction paths are resolved. A failed file operation
 * becomes a report line and a count and the run goes on, while an exception ends the run without a
 * report.
 */
#include "remover/app/RemovalRun.h"

#include "common/Cp1252.h"
#include "common/FileHelpers.h"
#include "common/HostPath.h"
#include "common/Text.h"
#include "remover/app/Common.h"
#include "remover/app/RemoverErrors.h"
#include "remover/app/RemoverUi.h"
#include "remover/app/RichPrompt.h"
#include "remover/app/modRecurse.h"

#include <vector>

namespace unweave {

namespace fs = std::filesystem;

namespace {

constexpr int32_t kNoRequestedWidth = -1;

// "&Yes" (0) or "&No" (1) with "&No" focused, under the question icon.
TMsgBoxExParams YesNoQuestion(std::string title, int32_t requestedWidth) {
  return {.sTitle = std::move(title),
          .iIcon = 2,
          .iButtons = 2,
          .sButtonText1 = "&Yes",
          .sButtonText2 = "&No",
          .DefaultButton_MinusOne = 1,
          .lRequestedWidth = requestedWidth};
}

std::string StaleStatePrompt() {
  return "This program appears to have been started \\b before\\b0  the Kestrun was run \\i\\ul OR\\ulnone\\i0  some "
         "files were manually moved in this apps folder.\\par \r\n"
         "\\par \r\n"
         "Whatever the case, the internal variables are not up to date.\\par \r\n"
         "\\par \r\n"
         "\\cf10 This program must be closed and restarted before it can remove the mod.";
}

// Both paths go through DoubleSlash because rich text reads a single "\" as the start of a control
// word: an undoubled "override\par.2da" would show a paragraph break instead of the name.
std::string SubfolderPrompt(const std::string& line, const std::string& foundFolder) {
  return "The file \\par \r\n"
         "\\cf5 " +
         DoubleSlash(line) +
         "\\cf1\\par \r\n"
         "was found in a subfolder\\par \r\n"
         "\\cf5 " +
         DoubleSlash(foundFolder) +
         "\\cf1\\par \r\n"
         "\\par \r\n"
         "Would you like to proceed with deletion?\\par \r\n"
         "\\par \r\n"
         "\\par \r\n"
         "\\cf10 Selecting yes will \\ul not\\ulnone  limit searches to this folder\\par \r\n"
         "If more than one copy of this file exists in the override\\par \r\n"
         "it will delete the \\i first\\i0  occurance it finds.\\cf1 ";
}

// The separator is part of the comparison, so "Override\a.2da" and "override/a.2da" match but
// "overrides\a.2da" does not.
bool BeginsWithOverrideFolder(const std::string& line) {
  return common::StartsWithIgnoreCase(line, "override\\") || common::StartsWithIgnoreCase(line, "override/");
}

} // namespace

TRemovalRun::TRemovalRun(TUninstallData& data, TRemoverUi& ui, common::TRegistryReader& registry,
                         const common::TSteamLibraries& steam, fs::path programFolder)
    : data_(data), ui_(ui), registry_(registry), steam_(steam), programFolder_(std::move(programFolder)) {}

// removalBegun_ is cleared first so that a failure is judged by this run alone: before the
// deletions it gives EndedWithoutReport, after them EndedAfterRemovalBegan. The folders are
// released after a normal return and after a caught failure alike; Declined and Refused leave the
// window open, and a claim still held would stand in the way of other runs.
TRunOutcome TRemovalRun::cmdRemoveMod_Click() {
  removalBegun_ = false;
  TRunOutcome outcome = TRunOutcome::EndedWithoutReport;
  try {
    outcome = Run();
  } catch (const std::exception& failure) {
    ShowErrorReport(ui_, failure, "cmdRemoveMod_Click");
    outcome = removalBegun_ ? TRunOutcome::EndedAfterRemovalBegan : TRunOutcome::EndedWithoutReport;
  }
  runFolders_.ReleaseAll();
  return outcome;
}

// Measuring rewrites the prompt in place, so the box must take its text afterwards, not before.
// The reference also means that the caller's own string, often a field of data_, keeps the
// normalised form.
int32_t TRemovalRun::Ask(std::string& prompt, TMsgBoxExParams box) {
  box.lRTBWidth = AutoDetermineWidth(prompt, box.lFontSize, "Times New Roman", ui_);
  box.sPrompt = prompt;
  return ui_.MsgBoxEx(box);
}

// Takes the prompt by value, so the normalising done in Ask stays in this copy and the caller's
// text is unchanged.
int32_t TRemovalRun::AskYesNo(std::string prompt, const std::string& title, int32_t requestedWidth) {
  return Ask(prompt, YesNoQuestion(title, requestedWidth));
}

TRunOutcome TRemovalRun::Run() {
  if (data_.InstructionsBroken) return TRunOutcome::Declined; // removal stays disabled until a restart
  // A width of 0 or less counts as not given: with ConfirmFormatWidth 0 and DefaultFormatWidth 600
  // the box requests 600.
  const int32_t confirmWidth = data_.ConfirmFormatWidth <= 0 ? data_.DefaultFormatWidth : data_.ConfirmFormatWidth;
  TMsgBoxExParams confirm = YesNoQuestion(data_.ConfirmTitle, confirmWidth);
  confirm.bBeep = data_.ConfirmBeep;
  confirm.lngButtonWidth = 1000;
  // Only button 0 goes on. "&No" gives 1 and closing the box gives -1, and both decline.
  if (Ask(data_.ConfirmText, confirm) != 0) return TRunOutcome::Declined;
  report_.Clear();
  subfolderAsked_ = false;
  subfolderDeclined_ = false;
  // Kestrun writes its backups here: a table restored while it runs could be its half-made state.
  if (!ClaimFolder(programFolder_)) return TRunOutcome::Refused;

  // BackupsFound is older than this moment, so tables in "backup" now contradict it, and going on
  // would skip restoring them. The check comes after the program folder is claimed, so that
  // another run holding that lock cannot be adding tables meanwhile.
  if (data_.Restore2da && !data_.BackupsFound && Repeat2daCheck()) {
    std::string prompt = StaleStatePrompt();
    Ask(prompt, {.sTitle = "Shutting Down", .iIcon = 1, .sButtonText1 = "&OK", .bBeep = true, .lRequestedWidth = 7500});
    return TRunOutcome::EndedWithoutReport;
  }
  // Needs only the program folder, so it runs before the user is troubled with choosing a game.
  if (!WrittenPathsStayInside()) return TRunOutcome::EndedWithoutReport;
  if (!SelectGame()) return TRunOutcome::EndedWithoutReport;
  // The game folder can be claimed only once it is known. From here on both folders are held until
  // the run ends.
  if (!ClaimFolder(gamePath_)) return TRunOutcome::Refused;
  ui_.ProcessPendingEvents();

  report_.WriteHeader(data_.Game, gamePath_, programFolder_);
  RemoveFileList();
  PromptedDeletions();
  PromptedRestores();
  Restore2da();
  ShowExplicitInstructions();
  report_.WriteFooter();
  // Saving comes last, so a failure here leaves files already changed and no report; removalBegun_
  // is true by then and the outcome says so.
  reportPath_ = report_.Save(programFolder_);
  OpenDocument(ui_, reportPath_);
  return TRunOutcome::ReportWritten;
}

bool TRemovalRun::Repeat2daCheck() const {
  return !List2daFiles(common::ResolveChild(programFolder_, "backup")).empty();
}

bool TRemovalRun::WrittenPathsStayInside() {
  const fs::path report = TRemovalReport::PathIn(programFolder_);
  // The folder stands before the report inside it, so when "uninstall" itself leads out, the
  // message names the folder and not the file.
  std::vector<fs::path> written = {report.parent_path(), report};
  if (data_.Restore2da && data_.BackupsFound) { // tables are moved out of "backup" and kept in "Backup Uninstall"
    written.push_back(common::ResolveChild(programFolder_, "backup"));
    written.push_back(BackupUninstallFolderPath());
  }
  for (const fs::path& path : written) {
    if (common::IsBelow(path, programFolder_)) continue;
    ui_.StandardMessageBox(
        "Aborting", common::Utf8ToCp1252(common::UnsafePathMessage(path, "program")) + ".\r\n\r\nNothing was removed.",
        TMessageIcon::Exclamation);
    return false;
  }
  return true;
}

bool TRemovalRun::ClaimFolder(const fs::path& folder) {
  if (runFolders_.Acquire(folder)) return true;
  ui_.StandardMessageBox("Aborting",
                         "Kestrun or another removal is working in " + common::Utf8ToCp1252(folder.string()) +
                             ".\r\n\r\nNothing was removed. Wait until it has finished, then remove the mod again.",
                         TMessageIcon::Exclamation);
  return false;
}

std::string TRemovalRun::DisplayName(const fs::path& hostPath) const {
  return TPathDisplay(HostDisplayForm(programFolder_), HostDisplayForm(gamePath_)).HostDisplayName(hostPath);
}

// Gives the full display path below the game folder. DisplayName later shortens it again, for
// example to the part from "override" on.
std::string TRemovalRun::GameDisplayPath(const std::string& instructionPath) const {
  return AddBackslash(HostDisplayForm(common::WithoutTrailingSeparator(gamePath_))) +
         InstructionDisplayForm(instructionPath);
}

// For a path that could not be resolved, so the text is shown as the instruction file has it.
// Counting it as an error also keeps RemoveFileList from announcing full success.
void TRemovalRun::RefuseUnsafePath(const std::string& path) {
  report_.Append("\\cf10 Unsafe path refused: \\cf1 " + ProperCasePath(DoubleSlash(path)) + "\\cf1\\par\r\n");
  Count(1);
}

void TRemovalRun::RefuseUnsafeHostPath(const fs::path& path) {
  report_.Append("\\cf10 Unsafe path refused: \\cf1 " + DisplayName(path) + "\\cf1\\par\r\n");
  Count(1);
}

namespace {

// An instruction-file path resolved below the game folder by the rule the patcher installs by, or empty when it
// could name something outside it.
fs::path ResolveInsideGame(const fs::path& gamePath, const std::string& instructionPath) {
  // Instruction text is Windows-1252 while host paths are UTF-8, hence the conversion. Callers
  // must test for the empty path before any file operation.
  return common::ResolveInside(gamePath, common::Cp1252ToUtf8(instructionPath)).value_or(fs::path());
}

} // namespace

void TRemovalRun::RemoveFileList() {
  report_.NotFoundCount = 0;
  // Read before removalBegun_ is set, so a failure to read the instructions is still reported as a
  // run that changed nothing.
  const std::string text = ReadInstructionText(data_.InstructionPath);
  removalBegun_ = true; // the first deletion follows
  bool inList = false;
  for (std::string_view line : SplitInstructionLines(text)) {
    if (LineHasKey(line, "#file_list")) {
      inList = true;
      continue;
    }
    // Nothing closes the list once "#file_list" is seen: other "#" lines are skipped like
    // comments, and each remaining line is taken as a path.
    if (!inList || line.empty() || line[0] == ';' || line[0] == '#' || line[0] == ' ') continue;
    RemoveListedFile(std::string(line));
    ui_.ProcessPendingEvents();
  }
  // Run cleared the counts, so at this point they cover the file list alone; errors in the later
  // steps do not alter this message.
  if (report_.NotFoundCount == 0 && report_.ErrorCount == 0) {
    report_.Append(
        "\\par\r\n\\par\r\n\\par\r\n\\cf3\\b\\fs32 All files in file list successfully removed.\\cf1\\b0\\fs24\\par\r\n"
        "\\par\r\n\\par\r\n\\par\r\n");
  } else {
    report_.Append("\\par\r\n\\par\r\n\\par\r\n");
  }
}

void TRemovalRun::RemoveListedFile(const std::string& line) {
  const fs::path target = ResolveInsideGame(gamePath_, line);
  if (target.empty()) {
    RefuseUnsafePath(line);
    return;
  }
  // Slashes are doubled first because ProperCasePath splits at "\\" pairs: "override\FOO.2DA"
  // becomes "override\\FOO.2DA" and then "Override\\FOO.2DA", the file name keeping its case.
  const std::string shown = ProperCasePath(DoubleSlash(line));
  const fs::path existing = ShortPathName(target);
  if (!existing.empty()) {
    int32_t lngError = 0;
    report_.Append(KillFileString(existing, shown, lngError) + "\\cf1\\par\r\n");
    Count(lngError);
    return;
  }
  // Only for game 2, and only when the file is not at its listed place. The search goes by the
  // file name alone, so any folders listed after "override" do not narrow it.
  if (data_.Game == 2 && BeginsWithOverrideFolder(line)) {
    const TFindResult found = RecurseFiles_FindFile(common::ResolveChild(gamePath_, "override"),
                                                    common::Cp1252ToUtf8(FileNamePart(line)), true);
    if (found.Found && !ShortPathName(found.FoundPath).empty()) {
      // The search does not enter linked folders, but the override folder itself or the file found may be
      // a link that leads out of the game folder.
      if (!common::IsBelow(found.FoundPath, gamePath_)) {
        RefuseUnsafeHostPath(found.FoundPath);
        return;
      }
      DeleteInSubfolder(line, found.FoundPath);
      return;
    }
  }
  report_.Append("\\cf10 File Not Found: \\cf1 " + shown + "\\cf1\\par\r\n");
  report_.NotFoundCount += 1;
}

// Relies on the caller having checked that `found` exists and lies below the game folder. A kept
// file is reported by its listed path, a deleted one by the place where it was found.
void TRemovalRun::DeleteInSubfolder(const std::string& line, const fs::path& found) {
  auto keep = [&] {
    report_.Append("\\cf5 Not deleted in subfolder per user request: " + ProperCasePath(DoubleSlash(line)) +
                   "\\cf1\\par\r\n");
  };
  auto remove = [&] {
    int32_t lngError = 0;
    report_.Append(KillFileString(ShortPathName(found), DisplayName(found), lngError) + "\\cf1\\par\r\n");
    Count(lngError);
  };
  if (subfolderAsked_) {
    subfolderDeclined_ ? keep() : remove();
    return;
  }
  std::string prompt = SubfolderPrompt(line, FolderPart(HostDisplayForm(found)));
  const int32_t answer = AskYesNo(prompt, "Confirm Delete in Subfolder", kNoRequestedWidth);
  if (answer == 0) {
    subfolderAsked_ = true;
    remove();
  } else if (answer == 1) {
    subfolderDeclined_ = true;
    keep();
  }
}

void TRemovalRun::PromptedDeletions() {
  const TPathDisplay display(HostDisplayForm(programFolder_), HostDisplayForm(gamePath_));
  // The item is not const because Ask normalises its Message in place.
  for (TPromptItem& item : data_.QDeleteItems) {
    const fs::path p = ResolveInsideGame(gamePath_, item.Path);
    if (p.empty()) {
      RefuseUnsafePath(item.Path);
      continue;
    }
    const std::string d = display.DisplayName(InstructionDisplayForm(item.Path));
    // Tested before asking, so the user is not questioned about a file that is not there. The
    // words "Prompt Failure" make WriteFooter add its "FYI" paragraph; neither count changes.
    if (ShortPathName(p).empty()) {
      report_.Append("\\cf1\\b QDeleteFile: \\cf10 Prompt Failure \\cf6 (File Not Found): \\cf1 " + d +
                     "\\cf1\\b0\\par\r\n");
      continue;
    }
    const int32_t width = item.Width <= 0 ? data_.DefaultFormatWidth : item.Width;
    const int32_t answer = Ask(item.Message, YesNoQuestion("Confirm Delete", width));
    // Closing the box gives -1 and is reported as a choice not to delete.
    if (answer == 0) {
      int32_t lngError = 0;
      report_.Append("\\cf1 QDeleteFile: " + KillFileString(ShortPathName(p), d, lngError) + "\\par\r\n");
      Count(lngError);
    } else {
      report_.Append("\\cf1 QDeleteFile: \\cf5 User chose not to delete " + d + "\\cf1\\b0\\par\r\n");
    }
    ui_.ProcessPendingEvents();
  }
}

void TRemovalRun::PromptedRestores() {
  const TPathDisplay display(HostDisplayForm(programFolder_), HostDisplayForm(gamePath_));
  for (TPromptItem& item : data_.QRestoreItems) {
    const fs::path p = ResolveInsideGame(gamePath_, item.Path);
    if (p.empty()) {
      RefuseUnsafePath(item.Path);
      continue;
    }
    // The backup's path is checked on its own, since a link may sit at either name and one result
    // says nothing about the other.
    const fs::path o = ResolveInsideGame(gamePath_, item.Path + ".original");
    if (o.empty()) {
      RefuseUnsafePath(item.Path + ".original");
      continue;
    }
    const std::string d = display.DisplayName(InstructionDisplayForm(item.Path));
    const std::string pShown = display.DisplayName(GameDisplayPath(item.Path));
    const std::string oShown = display.DisplayName(GameDisplayPath(item.Path + ".original"));
    if (ShortPathName(p).empty()) {
      report_.Append("\\cf1\\b QRestoreFile: \\cf10 Prompt Failure \\cf6 (File Not Found) \\cf1 " + d +
                     "\\cf1\\par\r\n");
      continue;
    }
    // Both files must exist before the question is put: deleting the current file without an
    // ".original" to take its place would leave the game with neither.
    if (ShortPathName(o).empty()) {
      report_.Append("\\cf1\\b QRestoreFile: \\cf10 Prompt Failure \\cf6 (.original File Not Found) \\cf1 " + oShown +
                     "\\cf1\\b0\\par\r\n");
      continue;
    }
    const int32_t width = item.Width <= 0 ? data_.DefaultFormatWidth : item.Width;
    const int32_t answer = Ask(item.Message, YesNoQuestion("Confirm Restore", width));
    if (answer != 0) {
      report_.Append("\\cf1 QRestoreFile: \\cf5 User chose not to restore \\cf1 " + d + "\\cf1\\par\r\n");
      continue;
    }
    int32_t lngError = 0;
    report_.Append("\\cf1 QRestoreFile: " + KillFileString(ShortPathName(p), d, lngError) + "\\par\r\n");
    Count(lngError);
    // The rename is tried whatever the deletion gave; it cannot replace a file that is still there.
    const std::string status = RenameFileString(o, p, lngError);
    Count(lngError);
    if (lngError == 0) {
      report_.Append("\\cf1 QRestoreFile: \\cf3 Renamed \\cf1 " + oShown + "\\cf3  to \\cf1 " + pShown + "\\par\r\n");
    } else {
      report_.Append("\\cf1 QRestoreFile: \\cf10 Failure Renaming \\cf1 " + oShown + "\\cf10  to \\cf1" + pShown +
                     " - \\cf7 " + status + "\\par\r\n");
    }
    ui_.ProcessPendingEvents();
  }
}

void TRemovalRun::ShowExplicitInstructions() {
  if (!data_.ExplicitPresent) return;
  const int32_t width = data_.ExplicitFormatWidth <= 0 ? data_.DefaultFormatWidth : data_.ExplicitFormatWidth;
  // Shown after the file work but before the footer is written and the report saved. The box has
  // one button and its answer is not used.
  Ask(data_.ExplicitText, {.sTitle = data_.ExplicitTitle,
                           .iIcon = static_cast<int16_t>(data_.ExplicitIcon),
                           .sButtonText1 = "&Ok",
                           .bBeep = data_.ExplicitBeep,
                           .lRequestedWidth = width});
}

} // namespace unweave
