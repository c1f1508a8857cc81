/*
 * Fills a TSettings from the [Settings] section, one typed read per member. The defaults come from
 * the member initialisers of TSettings, so a default is changed there and not here.
 */
#include "patcher/instructions/Settings.h"

#include "patcher/instructions/InstructionKeys.h"

namespace kestrun {

TSettings ReadSettings(const common::IniFile& ini) {
  // An untouched instance that serves as the source of the defaults passed below.
  const TSettings defaults;
  TSettings s;
  s.WindowCaption = ini.ReadString(kSettingsSection, kWindowCaptionSetting, defaults.WindowCaption);
  // The same key is read a second time without the default, so that a missing caption stays empty
  // here while WindowCaption shows the standard text.
  s.WrittenWindowCaption = ini.ReadString(kSettingsSection, kWindowCaptionSetting);
  s.ConfirmMessage = ini.ReadString(kSettingsSection, kConfirmMessageSetting);
  s.FileExists = ini.ReadBool(kSettingsSection, kFileExistsSetting, defaults.FileExists);
  s.InstallerMode = ini.ReadBool(kSettingsSection, kInstallerModeSetting, defaults.InstallerMode);
  s.BackupFiles = ini.ReadBool(kSettingsSection, kBackupFilesSetting, defaults.BackupFiles);
  s.LogLevel = ini.ReadInteger(kSettingsSection, kLogLevelSetting, defaults.LogLevel);
  s.PlaintextLog = ini.ReadBool(kSettingsSection, kPlaintextLogSetting, defaults.PlaintextLog);
  s.Required = ini.ReadString(kSettingsSection, kRequiredSetting);
  s.RequiredMsg = ini.ReadString(kSettingsSection, kRequiredMsgSetting);
  s.LookupGameFolder = ini.ReadBool(kSettingsSection, kLookupGameFolderSetting, defaults.LookupGameFolder);
  s.LookupGameNumber = ini.ReadInteger(kSettingsSection, kLookupGameNumberSetting, defaults.LookupGameNumber);
  s.SaveProcessedScripts = ini.ReadBool(kSettingsSection, kSaveProcessedScriptsSetting, defaults.SaveProcessedScripts);
  return s;
}

} // namespace kestrun
