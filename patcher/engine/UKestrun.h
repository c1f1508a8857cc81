#pragma once

#include "common/Errors.h"
#include "common/IniFile.h"
#include "patcher/engine/EngineErrors.h"
#include "patcher/engine/PatcherUi.h"
#include "patcher/engine/ResourceStore.h"
#include "patcher/engine/ScriptCompiler.h"
#include "patcher/engine/UPatchFileHandler.h"
#include "patcher/engine/UTokenMemory.h"
#include "patcher/formats/UGFFHandler.h"
#include "patcher/instructions/Instructions.h"
#include "patcher/twoda/ModifierHost.h"
#include "patcher/twoda/TwoDAModifiers.h"
#include "patcher/twoda/U2DAEdit.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrun {

// The patch engine: one object per run. It reads the instruction file, owns the file locator, the
// token memory and the log state, and works the lists of the instruction file in a fixed order:
// TLK, 2DA, GFF, HACK, install; in the extended form TLK, install, 2DA, GFF, HACK, SSF. Problems with
// one instruction or file become warning or error lines; failures that make the run meaningless end it.
class TKestrun final : public TModifierHost {
public:
  // Create: reads the instruction file `instructionFileName` from the data folder (`dataFolder`, or when
  // that is empty program folder + "kestrundata/"; a missing file gives every default) and the settings
  // "InstallerMode", "BackupFiles", "LogLevel" and "PlaintextLog". The caller then sets the two log views.
  // `instructions`, when given, is that file as the caller has already read it.
  TKestrun(std::string instructionFileName, TPatcherDialogs& dialogs, std::string programFolder,
           std::string dataFolder = {}, std::shared_ptr<const common::IniFile> instructions = nullptr);
  // Destroy: frees the handlers and the locator and empties the token memory.
  ~TKestrun() override;
  TKestrun(const TKestrun&) = delete;
  TKestrun& operator=(const TKestrun&) = delete;

  // The views the log is written into; not owned. The plain one is used when "PlaintextLog" is
  // true, the rich one otherwise; a view not set receives nothing.
  void SetRichLog(TLogView* view) { richLog_ = view; }
  void SetPlainLog(TLogView* view) { plainLog_ = view; }

  // The script compiler the compile list uses; none unless the user configured one.
  void SetScriptCompiler(TScriptCompilerSetting setting) { scriptCompiler_ = std::move(setting); }
  const TScriptCompilerSetting& ScriptCompiler() const noexcept { return scriptCompiler_; }

  // What the run does with the mod's install journal before it installs anything: put back what an
  // interrupted run changed, or what every earlier run changed (a reinstall).
  enum class TJournalStep { None, RecoverInterruptedRun, UndoEarlierInstall };
  void SetJournalStep(TJournalStep step) { journalStep_ = step; }
  // The run reads and changes files through `files` (not owned) instead of the host's, its changes still
  // recorded by the journal: a dry run's, which keeps them in its scratch folder. Before Run only.
  void UseFileSystem(common::TFileSystem& files);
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

  // --- Offered to the work lists (and to the 2DA modifiers through TModifierHost) ---

  // Counts errors and warnings at every "LogLevel" (also 0, where nothing else happens), filters by
  // "LogLevel", clears the view in use before the first shown line of the run, appends the line and
  // lets pending window events run.
  void WriteLog(const std::string& text, uint32_t level) override;
  // True when a line of `level` is shown at the run's "LogLevel": a loop over thousands of entries
  // builds its debug lines only then.
  bool LogShows(uint32_t level) const;
  // Lets pending window events run, as every log line does; for work that takes a while without
  // writing one.
  void ProcessEvents();
  // The token operations; every list resolves a value through TModifierHost::ResolveValue, which
  // is built on them.
  bool IsStrRefToken(const std::string& value) const override;
  int32_t LookupStrRefToken(const std::string& value) override;
  std::string SubstituteMemoryToken(const std::string& value) override;
  std::string& MemorySlotForKey(const std::string& key) override;
  // False, after the error line "Invalid file name ..." when a file name taken from a work list is
  // not a plain file name (holds a path separator or a drive, or is "." or ".."); the list skips
  // that entry. An empty name passes: the lists have their own messages for it.
  bool CheckListFileName(const std::string& name);

  const common::IniFile& Instructions() const override { return *instructions_; }
  const TSettings& Settings() const override { return parsed_.Settings; }
  const std::string& CurrentFile() const override { return currentFile_; }
  bool ExtendedForm() const override { return extendedForm_; }
  void SetCurrentFile(std::string name) { currentFile_ = std::move(name); }

  // The one 2DA table handler; each 2DA work item loads its file into it.
  T2DAHandler& TwoDAHandler() noexcept override { return twoDAHandler_; }
  // The 2DA modifier kinds, working on TwoDAHandler() with this engine's log and token memory.
  T2DAModifiers& TwoDAModifiers() noexcept { return twoDAModifiers_; }
  // The one GFF handler; each GFF work item loads its file into it, and it keeps the last file
  // loaded until the next load.
  TGFFFileHandler& GFFHandler() noexcept { return gffHandler_; }
  TPatchFileHandler& FileHandler() noexcept { return fileHandler_; }
  // Reads and saves loose files and archive resources for the lists; holds the archives a list
  // changes until the list ends.
  TResourceStore& Resources() noexcept { return resources_; }
  TStrRefList& StrRefTokens() noexcept { return strRefTokens_; }
  TMemory& Memory() noexcept { return memory_; }
  const std::string& InstructionFileName() const noexcept { return instructionFileName_; }
  // Where the run's record is kept once its game folder is chosen.
  TJournalPlace RecordPlace() const {
    return {std::filesystem::path(fileHandler_.GameFolder()).lexically_normal(), modKey_};
  }
  const std::string& ProgramFolder() const noexcept { return programFolder_; }
  const std::string& DataFolder() const noexcept { return dataFolder_; }
  const std::string& AppendTLKPath() const noexcept { return appendTLKPath_; }
  const std::string& AppendFTLKPath() const noexcept { return appendFTLKPath_; }
  int32_t LogLevel() const noexcept { return logLevel_; }
  bool PlaintextLog() const noexcept { return plaintextLog_; }
  int32_t LogLineCount() const noexcept { return logLineCount_; }
  int32_t WarningCount() const noexcept { return warningCount_; }
  int32_t ErrorCount() const noexcept { return errorCount_; }

  // --- The work lists, in the order Run performs them ---

  // The first step of the TLK list: the StrRef token table emptied and filled from the well-formed
  // rows of [TLKList] ("StrRef" + digits = digits), in file order.
  void LoadStrRefTokens();
  // Loads the StrRef token table from [TLKList], then appends "append.tlk" to "dialog.tlk" and
  // "appendf.tlk" to "dialogf.tlk" (TLKList.cpp). Tokens without either append file are an error
  // line and are emptied from the table, so every use of one warns.
  void ProcessTLKList();
  // Kind 1: "append.tlk" onto "dialog.tlk"; kind 2: "appendf.tlk" onto "dialogf.tlk". A token given
  // an entry the game's table already held keeps it through the second kind. Raises EAbort 1
  // when the user gives no talk table; passes on the locator's and the talk-table handler's failures.
  void AppendTalkTable(int32_t kind);
  // The "Replace" keys of [TLKList], after the appends: each names a talk table of the data folder
  // whose section maps StrRefs of "dialog.tlk" to entries of that table, which overwrite them. A bad
  // line, a missing or unreadable table or section costs only itself (a warning or error line); the
  // game's table is backed up and saved once, only when an entry was replaced. Raises what
  // AppendTalkTable raises for the game's table.
  void ReplaceTalkTableEntries();
  // [2DAList] (TwoDAList.cpp): each listed table located, loaded, changed by the modifiers its
  // section names (in file order), backed up when due and saved. Passes on the locator's and the
  // table handler's failures and those the modifiers raise.
  void Process2DAList();
  // [GFFList] (GFFList.cpp).
  void ProcessGFFList();
  // [CompileList] (CompileList.cpp), extended form only: each listed script source ("File#" or
  // "Replace#" = name.nss) has its "#2DAMEMORYn#" and "#StrRefn#" tokens replaced by their values
  // and is compiled by the user's script compiler in a scratch folder that also holds the mod's
  // other script sources; the compiled name.ncs is installed into override or the "!Destination" of
  // the section [name.nss] (an archive too). "File#" leaves a compiled script already there with a
  // warning, "Replace#" backs it up and replaces it. With no compiler, a compiled name.ncs that the
  // mod ships is installed instead (a warning when the source holds tokens); else an error line.
  // "SaveProcessedScripts=1" keeps the processed sources in the program folder's
  // "processed_scripts". A script that does not compile is an error line with the compiler's output.
  void ProcessCompileList();
  // [HACKList]: each listed file of more than four characters patched by PatchBinaryFile
  // (HACKList.cpp).
  void ProcessHACKList();
  // Writes the 32-bit values of the target's offsets at their byte offsets of the located file
  // (big-endian when its name ends in "ncs") and replaces the file once, atomically: a failure
  // leaves it as it was. Raises common::EConvertError for an offset or value beyond 2147483647.
  void PatchBinaryFile(const THackTarget& target);
  // [InstallList], installer mode only: the mod's files copied unchanged into existing folders
  // below the game folder, an existing file replaced only under a "replace" key and never when it
  // ends in "exe" or "tlk", the player's file backed up first like every other (InstallList.cpp).
  // A destination that is not an existing folder below the game folder (a ".." part, an absolute
  // path, a link leading out) costs its whole file list; a mod's file that is a link leading out
  // of the data folder costs itself.
  void ProcessInstallList();
  // [SSFList], extended form, after the HACK list (SSFList.cpp): each listed sound set located like a
  // GFF file ("Replace" keys put the mod's copy in place first), its section's slots (by name, any
  // letter case) set to StrRefs (numbers or tokens), backed up when due and saved. An unknown slot or
  // a value that is no StrRef costs its key, a damaged sound set or a missing section its entry.
  void ProcessSSFList();

  // --- Where a list's file is: override or an archive (ArchiveDestination.cpp) ---

  // The archive that `destination` (a path below the game folder, as the instruction file wrote it)
  // names, loaded and held by Resources(). Nothing after an error line when it leads out of the game
  // folder, does not exist, or is damaged (the reader's message and code); the archive is untouched.
  std::optional<std::filesystem::path> LocateArchive(const std::string& destination);
  // The resource that the file `file` becomes inside the archive `archive` shown as `shownAs`: its
  // ResRef and type. A name longer than a ResRef holds is cut to its first 16 characters, with a
  // warning line. Nothing after an error line when its extension is no known resource type, its
  // name is empty, or another file of the run was placed in that archive under the same name.
  std::optional<TResourceName> ArchiveResourceName(const std::string& file, const std::filesystem::path& archive,
                                                   const std::string& shownAs);
  // Backs up the file at `where` (a whole archive for a resource) when the locator keeps a copy of it,
  // with the log line that says so.
  void BackUpBeforeChange(const TResourceLocation& where);

private:
  // Carries out the journal step, each line logged; false when something could not be put back (the
  // run then installs nothing).
  bool CarryOutJournalStep();
  // Marks the run's end in the journal; a failure to do so is an error line.
  void EndJournalRun();
  // Backups kept as a second name of a file the run did not replace in the end get a content of their
  // own; a failure to do so is an error line.
  void SeparateSharedBackups();
  void WriteStartLine();
  void WriteSummaryLine();
  // A warning line for each section of an extended-form file that no list uses.
  void WarnOfUnusedSections();
  void InstallIntoArchive(const TInstallFolder& list);
  // The files of the install list `list` copied into `folder`, shown as `shownAs`.
  void InstallFilesOfList(const TInstallFolder& list, const std::filesystem::path& folder, const std::string& shownAs);
  // New files of the install list copied together: written one after the other, recorded by the
  // journal with one sync for all, then each renamed into place and its line logged
  // (InstallList.cpp). Copied one by one, each would cost a sync of the journal of its own.
  struct TNewFileCopy {
    std::unique_ptr<common::TFileReplacement> File;
    std::filesystem::path Target;
    std::string Line;
  };
  // Commits the waiting copies. Called before any other line is logged, so that the log keeps the
  // order of the list.
  void CommitNewFileCopies();
  // Where the file of a GFF or sound-set file section is: the section's own name in override in the
  // early form; in the extended form "!Filename", "!Destination" (override or an archive) and
  // "!ReplaceFile".
  struct TListFileTarget {
    std::string section;
    std::string fileName;
    std::string destination;
    bool replace = false;
  };
  // A located file of a list: where it is saved, its bytes to patch, and whether they are the mod's
  // (or the user's) copy that is not at its place yet.
  struct TLocatedFile {
    TResourceLocation where;
    std::string bytes;
    bool copied = false;
  };
  // How the lines of a list name its files and their changes ("GFF file", "fields").
  struct TListFileWords {
    std::string file;
    std::string changes;
  };
  TListFileTarget ListFileTargetOf(const std::string& section) const;
  // Tells Resources() which archive each of a list's file sections names, so that an archive is
  // written once the last section placed in it is done.
  void PlanArchiveUses(const std::vector<std::string>& sections);
  std::optional<TLocatedFile> LocateListFile(const TListFileTarget& target);
  std::optional<TLocatedFile> LocateListFileInArchive(const TListFileTarget& target);
  // The name the lines use for a located file: the picked name in patcher mode, the file name of a
  // resource inside an archive.
  std::string LocatedFileName(const TLocatedFile& located) const;
  // Saves `patched` at the located file's place after its backup when `changes` were made; with
  // none, a warning, and only a copy placed into an archive is written (it is a change of its own).
  void SaveListFile(const TLocatedFile& located, int32_t changes, const std::function<std::string()>& patched,
                    const TListFileWords& words);
  // Locates the file of one GFF list entry and patches it; nothing after a line when it is not found.
  void LocateAndPatchGffFile(const TListFileTarget& target, const std::vector<std::string>& keys);
  // Applies the section's keys in order, field paths and (extended form) "AddField" keys mixed, and
  // saves the file once when anything changed.
  void PatchGffFile(const TLocatedFile& located, const std::vector<std::string>& keys, const std::string& section);
  // Sets the entry's slots in the located sound set and saves it once when anything changed.
  void PatchSoundSet(const TLocatedFile& located, const TSoundSetTarget& entry);
  // Locates the game's talk table `target` for the TLK list and gives its path; empties the token
  // table and raises EAbort 1 after an error line when the user gives none.
  std::string LocateTalkTable(const std::string& target);
  // Writes what the lists left in held archives, after a failure that ends the run: every change the
  // log reported as made is on disk. A write that fails is one more error line.
  void WriteHeldArchivesAfterFailure();

  std::shared_ptr<const common::IniFile> instructions_;
  TInstructions parsed_; // what the instruction file says, read once
  T2DAHandler twoDAHandler_;
  T2DAModifiers twoDAModifiers_{*this};
  TGFFFileHandler gffHandler_;
  std::string programFolder_;
  std::string instructionFileName_;
  TStrRefList strRefTokens_;
  std::string appendTLKPath_;
  std::string appendFTLKPath_;
  std::string dataFolder_;
  TMemory memory_;
  int32_t logLineCount_ = 0;
  bool plaintextLog_ = false;
  bool extendedForm_ = false;
  int32_t logLevel_ = 3;
  int32_t warningCount_ = 0;
  int32_t errorCount_ = 0;
  TPatchFileHandler fileHandler_;
  TResourceStore resources_{fileHandler_};
  std::string currentFile_;
  TScriptCompilerSetting scriptCompiler_;
  TJournalRecorder journal_;
  // Every change of the run, recorded by the journal before it is made (once its run has begun).
  // The run's own host file system: the folder listings and kept copies it keeps are this run's.
  common::THostFileSystem hostFiles_;
  std::unique_ptr<common::TJournalingFileSystem> files_ =
      std::make_unique<common::TJournalingFileSystem>(hostFiles_, journal_);
  TJournalStep journalStep_ = TJournalStep::None;
  std::string modKey_;
  std::string gameFolderAnswer_;
  struct TJournalNote {
    std::string Text;
    uint32_t Level;
  };
  std::vector<TJournalNote> journalNotes_;
  TLogView* richLog_ = nullptr;
  TLogView* plainLog_ = nullptr;
  std::vector<TNewFileCopy> newFileCopies_;
  // The files placed into archives by this run, by archive and resource name (lower case): the first
  // file placed under each name.
  std::map<std::string, std::string> filesPlacedInArchives_;
};

} // namespace kestrun
