#pragma once

#include "common/IniFile.h"

#include <cstdint>
#include <string>

namespace kestrun {

// The [Settings] of an instruction file, typed, each with its default: the one place that reads
// them for the window, the start action and the run.
struct TSettings {
  std::string WindowCaption = "TLK/2DA/GFF Patcher";
  // "WindowCaption" as written, empty when the file gives none: the mod's record key tells mods by
  // their own caption, never by the default.
  std::string WrittenWindowCaption;
  std::string ConfirmMessage;
  bool FileExists = false;
  bool InstallerMode = false;
  bool BackupFiles = true;
  int32_t LogLevel = 3;
  bool PlaintextLog = false;
  std::string Required;
  std::string RequiredMsg;
  // The extended form's settings.
  bool LookupGameFolder = false;
  int32_t LookupGameNumber = 1;
  bool SaveProcessedScripts = false;
};

// The settings `instructions` holds; a missing or unreadable value gives its default, as the
// instruction-file reader's rules say.
TSettings ReadSettings(const common::IniFile& instructions);

} // namespace kestrun
