#include "patcher/engine/UKestrun.h"
#include "patcher/twoda/ModifierValues.h"

namespace kestrun {

void TKestrun::Process2DAList() {
  for (const TTableTarget& listed : parsed_.Tables) {
    const std::string& name = listed.File;
    currentFile_ = name;
    if (!CheckListFileName(name)) continue;
    if (name.empty() || !fileHandler_.LocateFile(name, pfkTwoDA, false)) {
      WriteLog("No " + name + " file was specified! Skipping it...", llWarning);
      continue;
    }
    const std::string table = fileHandler_.GetFilePath();
    twoDAHandler_.LoadFromBytes(fileHandler_.Files().ReadWholeFile(table), table);

    for (const TEntry& modifier : listed.Modifiers) {
      const std::string& key = modifier.key;
      const std::string& section = modifier.value;
      if (key.empty() || section.empty()) continue;
      switch (ModifierOfKey(key)) {
        case TModifierChoice::AddRow:
          twoDAModifiers_.ApplyAddRow(section);
          break;
        case TModifierChoice::ChangeRow:
          twoDAModifiers_.ApplyChangeRow(section);
          break;
        case TModifierChoice::AddColumn:
          twoDAModifiers_.ApplyAddColumn(section);
          break;
        case TModifierChoice::CopyRow:
          twoDAModifiers_.ApplyCopyRow(section);
          break;
        case TModifierChoice::None:
          WriteLog("Invalid modifier type \"" + key + "\" found for modifier label \"" + section + "\". Skipping...",
                   llWarning);
          break;
      }
    }

    // The table in memory is changed, the file on disk not yet: the backup still holds the
    // player's file as it was before this run.
    if (fileHandler_.MakeBackup()) {
      WriteLog("Saving unaltered backup copy of " + fileHandler_.FileName() + " in " + fileHandler_.LastBackupPath(),
               llInstall);
    }
    const std::string path = fileHandler_.GetFilePath();
    // Through the run's file system, which records the change before it is made. The bytes first: a table
    // that cannot be saved leaves its file as it was, its mode included.
    const std::string bytes = twoDAHandler_.SaveToBytes();
    fileHandler_.Files().ClearReadOnly(path);
    fileHandler_.Files().ReplaceWholeFile(path, bytes);
    WriteLog("Updated 2DA file " + path + ".", llInstall);
  }
}

} // namespace kestrun
