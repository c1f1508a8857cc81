#pragma once

#include "common/Errors.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace kestrun {

// The engine's and the file locator's failure that ends a run; reported with the tag
// " (GEN-" + code + ")".
class EAbort : public common::ECodedError {
public:
  enum TCode : int32_t {
    kErrNoTalkTable = 1,            // the TLK list has no talk table to append to
    kErrNoInstallPath = 3,          // GetFilePath with no folder set
    kErrNoFileToInstall = 4,        // GetFilePath with no file name set
    kErrFileToPatchMissing = 5,     // GetFilePath on a file that is not there
    kErrLocateInvalidFolder = 6,    // LocateFile: no game folder chosen, or it does not exist
    kErrLocateNoDialogTlk = 7,      // LocateFile: the chosen folder has no "dialog.tlk"
    kErrTalkTableNotFound = 8,      // LocateFile: a talk table missing from the game folder
    kErrFileNotFound = 9,           // LocateFile: a file found nowhere, the file dialog cancelled
    kErrGameFolderInvalid = 10,     // GetGameFolder: no folder chosen, or it does not exist
    kErrGameFolderNoDialogTlk = 11, // GetGameFolder: the chosen folder has no "dialog.tlk"
    kErrUnsafeBackupFolder = 12,    // the backup folder leads out of the program folder
    kErrFolderInUse = 13,           // another run works in a folder this run needs (EFolderInUse)
    kErrRequiredFileMissing = 99,   // the "Required" file is missing from the override folder
  };

  EAbort(const std::string& message, int32_t code) : common::ECodedError(message, code) {}
  // " (GEN-" + code + ")".
  std::optional<std::string> LogTag() const override { return " (GEN-" + std::to_string(Code()) + ")"; }
};

// EAbort kErrFolderInUse: another run of Kestrun, or a removal by Unweave, works in a folder this run needs (the
// program folder, the game folder, or in patcher mode the folder of a picked file). Raised before anything in
// that folder is changed.
class EFolderInUse : public EAbort {
public:
  explicit EFolderInUse(const std::string& folder)
      : EAbort("Error! Another run of Kestrun or Unweave is working in " + folder + ", wait until it has finished!",
               kErrFolderInUse) {}
};

// The tag a failure of one of the four handler classes is reported with: " (TLK)",
// " (2DA-" + code + ")", " (GEN-" + code + ")" or " (GFF-" + code + ")". Nothing for any other
// failure, which reaches the caller without a log line.
std::optional<std::string> EngineFailureTag(const std::exception& failure);

} // namespace kestrun
