#include "patcher/engine/UKestrun.h"

#include "common/FolderListings.h"
#include "common/HostPath.h"
#include "common/Text.h"
#include "patcher/instructions/InstructionForm.h"
#include "patcher/instructions/InstructionKeys.h"
#include "patcher/instructions/MemoryTokens.h"
#include "patcher/engine/UProgressLog.h"

#include <cstdlib>
#include <ctime>
#include <stdexcept>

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
                   std::string dataFolder, std::shared_ptr<const common::IniFile> instructions)
    : instructions_(std::move(instructions)),
      programFolder_(common::WithTrailingSeparator(std::move(programFolder))),
      instructionFileName_(std::move(instructionFileName)),
      fileHandler_(dialogs),
      journal_(programFolder_) {
  fileHandler_.SetProgramFolder(programFolder_);
  fileHandler_.SetJournal(&journal_);
  journal_.SetFiles(hostFiles_);
  fileHandler_.SetFiles(*files_);
  fileHandler_.SetDataFolder(std::move(dataFolder));
  dataFolder_ = fileHandler_.DataFolder();
  if (!instructions_) {
    instructions_ = std::make_shared<const common::IniFile>(
        common::IniFile::Load(fileHandler_.Files().ResolveBelow(dataFolder_, instructionFileName_)));
  }
  appendTLKPath_ = fileHandler_.Files().ResolveChild(dataFolder_, "append.tlk").string();
  appendFTLKPath_ = fileHandler_.Files().ResolveChild(dataFolder_, "appendf.tlk").string();
  parsed_ = Parse(*instructions_);
  fileHandler_.SetInstallerMode(parsed_.Settings.InstallerMode);
  fileHandler_.SetBackupFiles(parsed_.Settings.BackupFiles);
  fileHandler_.SetOwner(this);
  logLevel_ = parsed_.Settings.LogLevel;
  plaintextLog_ = parsed_.Settings.PlaintextLog;
  extendedForm_ = parsed_.ExtendedForm;
  SetModKey(ModRecordKey(*instructions_, {}, instructionFileName_, dataFolder_));
}

void TKestrun::SetModKey(std::string key) {
  modKey_ = std::move(key);
  journal_.SetModKey(modKey_);
}

void TKestrun::UseFileSystem(common::TFileSystem& files) {
  journal_.SetFiles(files);
  files_ = std::make_unique<common::TJournalingFileSystem>(files, journal_);
  fileHandler_.SetFiles(*files_);
}

void TKestrun::SetGameFolderAnswer(std::string folder) {
  gameFolderAnswer_ = folder;
  fileHandler_.PresetGameFolder(std::move(folder));
}

TKestrun::~TKestrun() {
  // Every run writes its archives before it ends; this only keeps writers from outliving the journal.
  resources_.WaitForWriting();
  memory_.Clear();
  strRefTokens_.Clear();
}

void TKestrun::Run() {
  fileHandler_.ClaimFolder(programFolder_);
  fileHandler_.RemoveStaleTemporaries(programFolder_);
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
  const common::TKeptListings listings(fileHandler_.Files());
  try {
    fileHandler_.PrepareBackupFolder();
    if (extendedForm_) WarnOfUnusedSections();
    ProcessTLKList();
    if (extendedForm_) {
      // Published mods install a module archive and then patch resources inside it in the same
      // run, so their files are installed before any list patches.
      ProcessInstallList();
      Process2DAList();
      ProcessGFFList();
      ProcessCompileList();
      ProcessHACKList();
      ProcessSSFList();
    } else {
      Process2DAList();
      ProcessGFFList();
      ProcessHACKList();
      ProcessInstallList();
    }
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

void TKestrun::SeparateSharedBackups() {
  try {
    fileHandler_.Files().SeparateKeptCopies();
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
  fileHandler_.ClaimFolder(gameFolder);
  TUndoOptions options;
  options.Scope = recovering ? TUndoScope::UnfinishedRun : TUndoScope::AllRuns;
  const TUndoReport report = UndoJournal({fs::path(gameFolder).lexically_normal(), modKey_}, options, journal_.Files());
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
    journal_.EndRun();
  } catch (const std::exception& failure) {
    WriteLog(failure.what() + EngineFailureTag(failure).value_or(""), llError);
  }
}

void TKestrun::WriteHeldArchivesAfterFailure() {
  try {
    resources_.WriteHeldArchives();
  } catch (const std::exception& failure) {
    WriteLog(failure.what() + EngineFailureTag(failure).value_or(""), llError);
  }
}

void TKestrun::WarnOfUnusedSections() {
  for (const std::string& section : UnusedSections(*instructions_)) {
    WriteLog("Ignoring section [" + section + "]: no list of the instruction file uses it.", llWarning);
  }
}

void TKestrun::WriteStartLine() {
  WriteLog((fileHandler_.InstallerMode() ? "Installation started " : "Patch operation started ") + Now() + "...",
           llStatus);
}

void TKestrun::WriteSummaryLine() {
  const std::string w = std::to_string(warningCount_);
  const std::string e = std::to_string(errorCount_);
  if (warningCount_ > 0 && errorCount_ == 0) {
    WriteLog("Done. Changes have been applied, but " + w + " warnings were encountered.", llStatus);
  } else if (warningCount_ == 0 && errorCount_ > 0) {
    WriteLog("Done. Some changes may have been applied, but " + e + " errors were encountered!", llStatus);
  } else if (warningCount_ > 0 && errorCount_ > 0) {
    WriteLog("Done. Some changes may have been applied, but " + e + " errors and " + w + " warnings were encountered!",
             llStatus);
  } else {
    WriteLog("Done. All changes have been applied.", llStatus);
  }
}

void TKestrun::WriteLog(const std::string& text, uint32_t level) {
  if (!newFileCopies_.empty()) CommitNewFileCopies();
  // Counted at every "LogLevel", 0 included: the run's outcome (and the exit status that reports
  // it) must not depend on how much the log shows.
  if (level == llError) ++errorCount_;
  if (level == llWarning) ++warningCount_;
  if (logLevel_ == 0) return;
  TLogView* view = plaintextLog_ ? plainLog_ : richLog_;
  // The first call of a run removes what the view showed before (the mod description), whether
  // or not its own line is shown.
  if (logLineCount_ == 0 && view != nullptr) view->Clear();
  if (LogShows(level)) {
    if (view != nullptr) view->AppendLine(MakeLogLine(text, level, warningCount_, errorCount_));
    ++logLineCount_;
  }
  if (view != nullptr) view->ProcessEvents();
}

bool TKestrun::LogShows(uint32_t level) const {
  const std::optional<int32_t> shownFrom = ShownFromLogLevel(level);
  return logLevel_ != 0 && shownFrom && logLevel_ >= *shownFrom;
}

void TKestrun::ProcessEvents() {
  TLogView* view = plaintextLog_ ? plainLog_ : richLog_;
  if (view != nullptr) view->ProcessEvents();
}

bool TKestrun::IsStrRefToken(const std::string& value) const { return IsStrRefTokenText(value); }

int32_t TKestrun::LookupStrRefToken(const std::string& value) {
  if (IsStrRefToken(value) && strRefTokens_.Count() > 0) {
    if (std::optional<int32_t> strRef = strRefTokens_.Find(common::DigitsToInt32(std::string_view(value).substr(6)))) {
      return *strRef;
    }
  }
  WriteLog("Warning! Encountered StrRef token \"" + value +
               "\" in modifier list that was not present in the TLKList! Value set to StrRef #0.",
           llWarning);
  return 0;
}

std::string TKestrun::SubstituteMemoryToken(const std::string& value) {
  if (!IsMemoryKey(value)) return value;
  const std::optional<int32_t> named = MemorySlotOf(value); // a number beyond 32 bits ends the run
  if (memory_.Count() == 0) {
    WriteLog("Invalid memory token " + value + " encountered, unable to insert a proper value in the 2da!", llError);
    return value;
  }
  int32_t slot = named.value_or(1);
  if (!named || slot > memory_.Count()) {
    WriteLog("Invalid memory token " + value + " encountered, assuming first memory slot.", llWarning);
    slot = 1;
  }
  const std::string content = memory_.Get(slot);
  WriteLog("Found a " + value + " value, substituting with value \"" + content + "\" in memory...", llDebug);
  return content;
}

std::string& TKestrun::MemorySlotForKey(const std::string& key) {
  if (!IsMemoryKey(key)) throw std::invalid_argument("not a 2DAMEMORY key: " + key);
  if (const std::optional<int32_t> slot = MemorySlotOf(key)) {
    memory_.GrowTo(*slot);
    return memory_.Slot(*slot);
  }
  memory_.GrowTo(1);
  WriteLog("Invalid memory token " + key + " encountered, using first memory slot instead.", llWarning);
  return memory_.Slot(1);
}

bool TKestrun::CheckListFileName(const std::string& name) {
  if (name.empty() || common::IsPlainFileName(name)) return true;
  WriteLog("Invalid file name \"" + name + "\" encountered, skipping...", llError);
  return false;
}

} // namespace kestrun
