#include "patcher/engine/RunContext.h"

#include "common/HostPath.h"
#include "common/Text.h"
#include "patcher/log/LogLevel.h"

namespace kestrun {

TRunContext::TRunContext(std::string instructionFileName, TPatcherDialogs& dialogs, std::string programFolder,
                         std::string dataFolder, std::shared_ptr<const common::IniFile> instructions)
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
  dataFolder_ = common::WithTrailingSeparator(fileHandler_.DataFolder().string());
  if (!instructions_) {
    instructions_ = std::make_shared<const common::IniFile>(
        common::IniFile::Load(fileHandler_.Files().ResolveBelow(dataFolder_, instructionFileName_)));
  }
  appendTLKPath_ = fileHandler_.Files().ResolveChild(dataFolder_, "append.tlk").string();
  appendFTLKPath_ = fileHandler_.Files().ResolveChild(dataFolder_, "appendf.tlk").string();
  parsed_ = Parse(*instructions_);
  fileHandler_.SetInstallerMode(parsed_.Settings.InstallerMode);
  fileHandler_.SetBackupFiles(parsed_.Settings.BackupFiles);
  fileHandler_.SetReport([this](const std::string& text, uint32_t level) { log_.WriteLog(text, level); });
  fileHandler_.SetSettings(&parsed_.Settings);
  log_.SetLevel(parsed_.Settings.LogLevel, parsed_.Settings.PlaintextLog);
}

TRunContext::~TRunContext() {
  // Every run writes its archives before it ends; this only keeps writers from outliving the journal.
  resources_.WaitForWriting();
}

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
