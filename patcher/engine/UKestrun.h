#pragma once

#include "patcher/engine/ArchiveDestination.h"
#include "patcher/engine/EngineErrors.h"
#include "patcher/engine/InstallJournal.h"
#include "patcher/engine/PatcherUi.h"
#include "patcher/engine/RunContext.h"
#include "patcher/engine/RunLog.h"
#include "patcher/engine/ScriptCompiler.h"
#include "patcher/engine/UPatchFileHandler.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kestrun {

// The driver of one run: it builds the run context (log, tokens, locator, store, settings and the
// parsed instruction file), does the journal step, and runs one worker per list of the instruction
// file in a fixed order: TLK, 2DA, GFF, HACK, install; in the extended form TLK, install, 2DA, GFF,
// compile, HACK, SSF. Problems with one instruction or file become warning or error lines; failures
// that make the run meaningless end it.
class TKestrun final {
public:
  // Create: builds the run context on the instruction file `instructionFileName` of the data folder
  // (`dataFolder`, or when that is empty program folder + "kestrundata/"; a missing file gives every
  // default) and its settings "InstallerMode", "BackupFiles", "LogLevel" and "PlaintextLog". The caller
  // then sets the two log views.
  TKestrun(std::string instructionFileName, TPatcherDialogs& dialogs, std::string programFolder,
           std::string dataFolder = {});
  // The same on that file and its model as the caller has already read them.
  TKestrun(std::string instructionFileName, TPatcherDialogs& dialogs, std::string programFolder, std::string dataFolder,
           TInstructionFile instructions);
  TKestrun(const TKestrun&) = delete;
  TKestrun& operator=(const TKestrun&) = delete;

  // The views the log is written into; not owned. The plain one is used when "PlaintextLog" is
  // true, the rich one otherwise; a view not set receives nothing.
  void SetRichLog(TLogView* view) { context_.Log().SetRichLog(view); }
  void SetPlainLog(TLogView* view) { context_.Log().SetPlainLog(view); }

  // The script compiler the compile list uses; none unless the user configured one.
  void SetScriptCompiler(TScriptCompilerSetting setting) { context_.SetScriptCompiler(std::move(setting)); }
  const TScriptCompilerSetting& ScriptCompiler() const noexcept { return context_.ScriptCompiler(); }

  // What the run does with the mod's install journal before it installs anything: put back what an
  // interrupted run changed, or what every earlier run changed (a reinstall).
  enum class TJournalStep { None, RecoverInterruptedRun, UndoEarlierInstall };
  void SetJournalStep(TJournalStep step) { journalStep_ = step; }
  // The run reads and changes files through `files` (not owned) instead of the host's, its changes still
  // recorded by the journal: a dry run's, which keeps them in its scratch folder. Before Run only.
  void UseFileSystem(common::TFileSystem& files) { context_.UseFileSystem(files); }
  // The mod's identity in the game folder's record (ModRecordKey); by default that of its name and
  // instruction file, with no install option.
  void SetModKey(std::string key);
  // The game folder the picker was answered with before the run: the journal step works there, and the
  // run takes it as its first answer (PresetGameFolder).
  void SetGameFolderAnswer(std::string folder);
  // A line about the mod's record (an old journal taken over or ignored), logged after the start line.
  void AddJournalNote(std::string text, uint32_t level) { journalNotes_.push_back({std::move(text), level}); }

  // Performs the run: a start line, the lists in order, then a summary line. With backups on, a
  // backup folder leading out of the program folder ends the run (EAbort 12) before the first list.
  // A failure of one of the four handler classes is logged as an error line with its tag and raised
  // again (no summary); any other failure (a number too large for 32 bits, a copy the file system
  // refuses) passes on without a log line. The journal step comes first; every file the run then
  // replaces in the game folder is recorded in the install journal before it changes.
  void Run();

  // What the lists work with; tests and callers reach the log, the tokens and the locator through it.
  TRunContext& Context() noexcept { return context_; }
  TRunLog& Log() noexcept { return context_.Log(); }
  TPatchFileHandler& FileHandler() noexcept { return context_.FileHandler(); }
  int32_t WarningCount() const noexcept { return context_.Log().WarningCount(); }
  int32_t ErrorCount() const noexcept { return context_.Log().ErrorCount(); }
  // Where the run's record is kept once its game folder is chosen.
  TJournalPlace RecordPlace() const { return {context_.FileHandler().GameFolder().lexically_normal(), modKey_}; }

private:
  // Carries out the journal step, each line logged; false when something could not be put back (the
  // run then installs nothing).
  bool CarryOutJournalStep();
  // The lists, in the order of the instruction file's form.
  void RunLists();
  // Marks the run's end in the journal; a failure to do so is an error line.
  void EndJournalRun();
  // Backups kept as a second name of a file the run did not replace in the end get a content of their
  // own; a failure to do so is an error line.
  void SeparateSharedBackups();
  void WriteStartLine();
  void WriteSummaryLine();
  // A warning line for each section of an extended-form file that no list uses.
  void WarnOfUnusedSections();
  // Writes what the lists left in held archives, after a failure that ends the run: every change the
  // log reported as made is on disk. A write that fails is one more error line.
  void WriteHeldArchivesAfterFailure();
  void WriteLog(const std::string& text, uint32_t level) { context_.WriteLog(text, level); }

  TRunContext context_;
  // Shared by the lists that place files, for the whole run: a name placed in an archive by one
  // list is known to the next.
  TListFilePlacement placement_{context_};
  TJournalStep journalStep_ = TJournalStep::None;
  std::string modKey_;
  std::string gameFolderAnswer_;
  struct TJournalNote {
    std::string Text;
    uint32_t Level;
  };
  std::vector<TJournalNote> journalNotes_;
};

} // namespace kestrun
