#pragma once

#include "common/FileSystem.h"
#include "common/IniFile.h"
#include "common/JournalingFileSystem.h"
#include "patcher/engine/InstallJournal.h"
#include "patcher/engine/PatcherUi.h"
#include "patcher/engine/ResourceStore.h"
#include "patcher/engine/RunLog.h"
#include "patcher/engine/ScriptCompiler.h"
#include "patcher/engine/UPatchFileHandler.h"
#include "patcher/engine/ValueResolver.h"
#include "patcher/instructions/Instructions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kestrun {

// What every list of one run works with: the run log, the value resolver (tokens), the locator (the
// patch file handler), the resource store, the settings and the parsed instructions, the dialogs and
// the file system (journaled). The run's driver builds it; each list's worker gets it by reference.
class TRunContext {
public:
  // Reads the instruction file `instructionFileName` from the data folder (`dataFolder`, or when that
  // is empty program folder + "kestrundata/"; a missing file gives every default) and follows its
  // settings "InstallerMode", "BackupFiles", "LogLevel" and "PlaintextLog".
  TRunContext(std::string instructionFileName, TPatcherDialogs& dialogs, std::string programFolder,
              std::string dataFolder);
  // The same for the file and its model as the caller has already read them: the run reads and parses
  // nothing again.
  TRunContext(std::string instructionFileName, TPatcherDialogs& dialogs, std::string programFolder,
              std::string dataFolder, TInstructionFile instructions);
  ~TRunContext();
  TRunContext(const TRunContext&) = delete;
  TRunContext& operator=(const TRunContext&) = delete;

  TRunLog& Log() noexcept { return log_; }
  const TRunLog& Log() const noexcept { return log_; }
  TValueResolver& Values() noexcept { return values_; }
  // The locator: finds the game's files, asks the user, keeps backups.
  TPatchFileHandler& FileHandler() noexcept { return fileHandler_; }
  const TPatchFileHandler& FileHandler() const noexcept { return fileHandler_; }
  // Reads and saves loose files and archive resources for the lists; holds the archives a list
  // changes until the list ends.
  TResourceStore& Resources() noexcept { return resources_; }
  TPatcherDialogs& Dialogs() noexcept { return dialogs_; }
  // Every change of the run goes through it, recorded by the journal before it is made.
  common::TFileSystem& Files() noexcept { return *files_; }
  TJournalRecorder& Journal() noexcept { return journal_; }
  // The run reads and changes files through `files` (not owned) instead of the host's, its changes
  // still recorded by the journal. Before the first list only.
  void UseFileSystem(common::TFileSystem& files);

  const common::IniFile& Instructions() const noexcept { return *instructions_.ini; }
  const TInstructions& Parsed() const noexcept { return *instructions_.model; }
  const TSettings& Settings() const noexcept { return instructions_.model->Settings; }
  bool ExtendedForm() const noexcept { return instructions_.model->ExtendedForm; }

  const std::string& InstructionFileName() const noexcept { return instructionFileName_; }
  const std::string& ProgramFolder() const noexcept { return programFolder_; }
  const std::string& DataFolder() const noexcept { return dataFolder_; }
  const std::string& AppendTLKPath() const noexcept { return appendTLKPath_; }
  const std::string& AppendFTLKPath() const noexcept { return appendFTLKPath_; }

  // The script compiler the compile list uses; none unless the user configured one.
  void SetScriptCompiler(TScriptCompilerSetting setting) { scriptCompiler_ = std::move(setting); }
  const TScriptCompilerSetting& ScriptCompiler() const noexcept { return scriptCompiler_; }

  // The name of the file the current work item is about, used in the lines of the lists and the
  // 2DA modifiers.
  const std::string& CurrentFile() const noexcept { return currentFile_; }
  std::string& CurrentFile() noexcept { return currentFile_; }
  void SetCurrentFile(std::string name) { currentFile_ = std::move(name); }

  // Short forms of the log's and the resolver's most used calls.
  void WriteLog(const std::string& text, uint32_t level) { log_.WriteLog(text, level); }
  bool LogShows(uint32_t level) const { return log_.LogShows(level); }
  void ProcessEvents() { log_.ProcessEvents(); }
  std::string ResolveValue(const std::string& value, std::string_view blank = {}) {
    return values_.ResolveValue(value, blank);
  }
  // False, after the error line "Invalid file name ..." when a file name taken from a work list is
  // not a plain file name (holds a path separator or a drive, or is "." or ".."); the list skips
  // that entry. An empty name passes: the lists have their own messages for it.
  bool CheckListFileName(const std::string& name);

private:
  TPatcherDialogs& dialogs_;
  std::string programFolder_;
  std::string instructionFileName_;
  TRunLog log_;
  TValueResolver values_{log_};
  TPatchFileHandler fileHandler_;
  TResourceStore resources_{fileHandler_};
  std::string dataFolder_;
  TInstructionFile instructions_; // the file and what it says, read once
  std::string appendTLKPath_;
  std::string appendFTLKPath_;
  TScriptCompilerSetting scriptCompiler_;
  std::string currentFile_;
  TJournalRecorder journal_;
  // The run's own host file system: the folder listings and kept copies it keeps are this run's.
  common::THostFileSystem hostFiles_;
  // Every change of the run, recorded by the journal before it is made (once its run has begun).
  std::unique_ptr<common::TJournalingFileSystem> files_ =
      std::make_unique<common::TJournalingFileSystem>(hostFiles_, journal_);
};

} // namespace kestrun
