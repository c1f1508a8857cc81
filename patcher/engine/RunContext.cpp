/*
 * Puts the parts of one run together: the locator, the journal, the file system, the resource
 * store, the log and the parsed instructions. The constructor's order counts, because the
 * instruction file is found through the locator and the settings passed on afterwards come out of
 * that file.
 */
#include "patcher/engine/RunContext.h"

#include "common/HostPath.h"
#include "common/Text.h"
#include "patcher/log/LogLevel.h"

namespace kestrun {

// The empty TInstructionFile makes the other constructor load and parse the file itself.
TRunContext::TRunContext(std::string instructionFileName, TPatcherDialogs& dialogs, std::string programFolder,
                         std::string dataFolder)
    : TRunContext(std::move(instructionFileName), dialogs, std::move(programFolder), std::move(dataFolder),
                  TInstructionFile{}) {}

TRunContext::TRunContext(std::string instructionFileName, TPatcherDialogs& dialogs, std::string programFolder,
                         std::string dataFolder, TInstructionFile instructions)
    : dialogs_(dialogs),
      programFolder_(common::WithTrailingSeparator(std::move(programFolder))),
      instructionFileName_(std::move(instructionFileName)),
      fileHandler_(dialogs),
      instructions_(std::move(instructions)),
      journal_(programFolder_) {
  fileHandler_.SetProgramFolder(programFolder_);
  fileHandler_.SetJournal(&journal_);
  journal_.SetFiles(hostFiles_);
  fileHandler_.SetFiles(*files_);
  fileHandler_.SetStore(resources_);
  fileHandler_.SetDataFolder(std::move(dataFolder));
  // Read back from the locator, since an empty parameter stands for the folder below the program
  // folder.
  dataFolder_ = common::WithTrailingSeparator(fileHandler_.DataFolder().string());
  // The file is looked for only now: an empty data folder means the program folder's.
  if (!instructions_.ini) {
    instructions_ =
        ParsedFile(common::IniFile::Load(fileHandler_.Files().ResolveBelow(dataFolder_, instructionFileName_)));
  } else if (!instructions_.model) {
    instructions_.model = std::make_shared<const TInstructions>(Parse(*instructions_.ini));
  }
  appendTLKPath_ = fileHandler_.Files().ResolveChild(dataFolder_, "append.tlk").string();
  appendFTLKPath_ = fileHandler_.Files().ResolveChild(dataFolder_, "appendf.tlk").string();
  const TSettings& settings = Settings();
  fileHandler_.SetInstallerMode(settings.InstallerMode);
  fileHandler_.SetBackupFiles(settings.BackupFiles);
  fileHandler_.SetReport([this](const std::string& text, uint32_t level) { log_.WriteLog(text, level); });
  // The pointer leads into the model that instructions_ holds, so instructions_ must stay as it is
  // from here on.
  fileHandler_.SetSettings(&settings);
  log_.SetLevel(settings.LogLevel, settings.PlaintextLog);
}

// journal_ and files_ are declared after resources_ and so destroyed before it; the wait has to
// happen in the body, while they still exist.
TRunContext::~TRunContext() {
  // Every run writes its archives before it ends; this only keeps writers from outliving the journal.
  resources_.WaitForWriting();
}

// The assignment destroys the previous wrapper, so a reference taken from Files() earlier dangles
// afterwards, and the locator has to be given the new one.
void TRunContext::UseFileSystem(common::TFileSystem& files) {
  journal_.SetFiles(files);
  files_ = std::make_unique<common::TJournalingFileSystem>(files, journal_);
  fileHandler_.SetFiles(*files_);
}

bool TRunContext::CheckListFileName(const std::string& name) {
  if (name.empty() || common::IsPlainFileName(name)) return true;
  WriteLog("Invalid file name \"" + name + "\" encountered, skipping...", llError);
  return false;
}

} // namespace kestrun
