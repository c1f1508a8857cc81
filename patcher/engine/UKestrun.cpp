#include "patcher/engine/UKestrun.h"

#include "common/FolderListings.h"
#include "common/HostPath.h"
#include "common/Text.h"
#include "patcher/instructions/InstructionForm.h"
#include "patcher/instructions/InstructionKeys.h"
#include "patcher/engine/ListWorkers.h"

#include <cstdlib>
#include <ctime>

namespace kestrun {

namespace fs = std::filesystem;

namespace {

// The start line's moment: local date and time, in ISO order so the log reads the same
// whatever the desktop's locale. A SOURCE_DATE_EPOCH in the environment (the usual switch for
// reproducible output) fixes it, shown in UTC, so pictures and logs made for comparison repeat.
std::string Now() {
  std::tm moment{};
  const char* fixed = std::getenv("SOURCE_DATE_EPOCH");
  if (fixed != nullptr && common::IsDigits(fixed) && std::string_view(fixed).size() <= 12) {
    const auto epoch = static_cast<std::time_t>(common::StrToInt64(fixed));
    gmtime_r(&epoch, &moment);
  } else {
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &moment);
  }
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &moment);
  return text;
}

} // namespace

TKestrun::TKestrun(std::string instructionFileName, TPatcherDialogs& dialogs, std::string programFolder,
                   std::string dataFolder)
    : TKestrun(std::move(instructionFileName), dialogs, std::move(programFolder), std::move(dataFolder),
               TInstructionFile{}) {}

TKestrun::TKestrun(std::string instructionFileName, TPatcherDialogs& dialogs, std::string programFolder,
                   std::string dataFolder, TInstructionFile instructions)
    : context_(std::move(instructionFileName), dialogs, std::move(programFolder), std::move(dataFolder),
               std::move(instructions)) {
  SetModKey(ModRecordKey(context_.Settings(), {}, context_.InstructionFileName(), context_.DataFolder()));
}

void TKestrun::SetModKey(std::string key) {
  modKey_ = std::move(key);
  context_.Journal().SetModKey(modKey_);
}

void TKestrun::SetGameFolderAnswer(std::string folder) {
  gameFolderAnswer_ = folder;
  context_.FileHandler().PresetGameFolder(std::move(folder));
}

void TKestrun::Run() {
  TPatchFileHandler& fileHandler = context_.FileHandler();
  fileHandler.ClaimFolder(context_.ProgramFolder());
  fileHandler.RemoveStaleTemporaries(context_.ProgramFolder());
  WriteStartLine();
  for (const TJournalNote& note : journalNotes_) WriteLog(note.Text, note.Level);
  bool install = true;
  try {
    install = CarryOutJournalStep();
  } catch (const common::ECodedError& failure) {
    if (std::optional<std::string> tag = failure.LogTag()) WriteLog(failure.what() + *tag, llError);
    throw;
  }
  if (!install) {
    WriteSummaryLine();
    return;
  }
  // The run holds its folders, so each is listed once however many new files it looks up there.
  const common::TKeptListings listings(fileHandler.Files());
  try {
    fileHandler.PrepareBackupFolder();
    if (context_.ExtendedForm()) WarnOfUnusedSections();
    RunLists();
    context_.Resources().WriteHeldCopies();
    SeparateSharedBackups();
    EndJournalRun();
    WriteSummaryLine();
  } catch (const common::ECodedError& failure) {
    WriteHeldArchivesAfterFailure();
    SeparateSharedBackups();
    EndJournalRun();
    if (std::optional<std::string> tag = failure.LogTag()) WriteLog(failure.what() + *tag, llError);
    throw;
  } catch (...) {
    WriteHeldArchivesAfterFailure();
    SeparateSharedBackups();
    EndJournalRun();
    throw;
  }
}

void TKestrun::RunLists() {
  TTLKListWorker(context_).Run();
  if (context_.ExtendedForm()) {
    // Published mods install a module archive and then patch resources inside it in the same
    // run, so their files are installed before any list patches.
    TInstallListWorker(context_, placement_).Run();
    TTwoDAListWorker(context_).Run();
    TGFFListWorker(context_, placement_).Run();
    TCompileListWorker(context_, placement_).Run();
    THACKListWorker(context_).Run();
    TSSFListWorker(context_, placement_).Run();
  } else {
    TTwoDAListWorker(context_).Run();
    TGFFListWorker(context_, placement_).Run();
    THACKListWorker(context_).Run();
    TInstallListWorker(context_, placement_).Run();
  }
}

void TKestrun::SeparateSharedBackups() {
  try {
    context_.Files().SeparateKeptCopies();
  } catch (const std::exception& failure) {
    WriteLog(failure.what() + EngineFailureTag(failure).value_or(""), llError);
  }
}

bool TKestrun::CarryOutJournalStep() {
  if (journalStep_ == TJournalStep::None || gameFolderAnswer_.empty()) return true;
  const bool recovering = journalStep_ == TJournalStep::RecoverInterruptedRun;
  WriteLog(recovering ? "Putting back the files the interrupted run changed..."
                      : "Uninstalling the earlier install of this mod...",
           llStatus);
  // The record is the one of the game folder the run was given, never of a folder a file names. Another
  // run must not work in that game folder while its files are put back.
  const std::string gameFolder = common::WithTrailingSeparator(gameFolderAnswer_);
  context_.FileHandler().ClaimFolder(gameFolder);
  TUndoOptions options;
  options.Scope = recovering ? TUndoScope::UnfinishedRun : TUndoScope::AllRuns;
  const TUndoReport report =
      UndoJournal({fs::path(gameFolder).lexically_normal(), modKey_}, options, context_.Journal().Files());
  for (const TUndoLine& line : report.Lines) {
    WriteLog(line.Text, line.Level);
  }
  if (report.Conflicts + report.Failures == 0) return true;
  WriteLog("Nothing was installed: " + std::to_string(report.Conflicts + report.Failures) +
               " files could not be put back as they were before the mod.",
           llError);
  return false;
}

void TKestrun::EndJournalRun() {
  try {
    context_.Journal().EndRun();
  } catch (const std::exception& failure) {
    WriteLog(failure.what() + EngineFailureTag(failure).value_or(""), llError);
  }
}

void TKestrun::WriteHeldArchivesAfterFailure() {
  // The copies the install list handed over too: a failed run leaves what it installed, as recorded.
  for (void (TResourceStore::*write)() : {&TResourceStore::WriteHeldArchives, &TResourceStore::WriteHeldCopies}) {
    try {
      (context_.Resources().*write)();
    } catch (const std::exception& failure) {
      WriteLog(failure.what() + EngineFailureTag(failure).value_or(""), llError);
    }
  }
}

void TKestrun::WarnOfUnusedSections() {
  for (const std::string& section : UnusedSections(context_.Instructions())) {
    WriteLog("Ignoring section [" + section + "]: no list of the instruction file uses it.", llWarning);
  }
}

void TKestrun::WriteStartLine() {
  WriteLog(
      (context_.FileHandler().InstallerMode() ? "Installation started " : "Patch operation started ") + Now() + "...",
      llStatus);
}

void TKestrun::WriteSummaryLine() {
  const int32_t warnings = WarningCount();
  const int32_t errors = ErrorCount();
  const std::string w = std::to_string(warnings);
  const std::string e = std::to_string(errors);
  if (warnings > 0 && errors == 0) {
    WriteLog("Done. Changes have been applied, but " + w + " warnings were encountered.", llStatus);
  } else if (warnings == 0 && errors > 0) {
    WriteLog("Done. Some changes may have been applied, but " + e + " errors were encountered!", llStatus);
  } else if (warnings > 0 && errors > 0) {
    WriteLog("Done. Some changes may have been applied, but " + e + " errors and " + w + " warnings were encountered!",
             llStatus);
  } else {
    WriteLog("Done. All changes have been applied.", llStatus);
  }
}

} // namespace kestrun
