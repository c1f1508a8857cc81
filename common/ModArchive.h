#pragma once

#include "common/Errors.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace common {

// How much one mod archive may unpack to. A published mod is far below both; an archive past either is
// refused rather than allowed to fill the disk (a small archive of highly compressed data, a "bomb").
struct TArchiveLimits {
  uint64_t MaxTotalBytes = uint64_t{4} << 30;
  uint64_t MaxEntries = 200000;
};

// Why an archive was refused or could not be unpacked.
enum class TArchiveFault : int32_t {
  Unreadable = 1,     // not an archive of a known kind, or damaged
  UnsafePath = 2,     // an entry named with "..", an absolute path or a drive
  Link = 3,           // a symbolic or hard link
  SpecialFile = 4,    // a device, fifo or socket
  TooLarge = 5,       // unpacks to more than TArchiveLimits::MaxTotalBytes
  TooManyEntries = 6, // more than TArchiveLimits::MaxEntries entries
  WriteFailed = 7,    // the scratch folder refused a write
  DuplicateEntry = 8, // two entries of the same name
};

// A mod archive that cannot be opened: "<archive>: <what is wrong>" (" (ARC-n)" where it is logged).
// The system's reason, when it gave one, is kept in Reason().
class EModArchiveError : public ECodedError {
public:
  EModArchiveError(const std::filesystem::path& archive, TArchiveFault fault, const std::string& what,
                   std::error_code reason = {})
      : ECodedError(archive.string() + ": " + what, static_cast<int32_t>(fault)), reason_(reason) {}
  TArchiveFault Fault() const noexcept { return static_cast<TArchiveFault>(Code()); }
  const std::error_code& Reason() const noexcept { return reason_; }
  std::optional<std::string> LogTag() const override { return " (ARC-" + std::to_string(Code()) + ")"; }

private:
  std::error_code reason_;
};

// True for a file name a mod archive is published under: ".zip", ".7z" or ".rar", any letter case.
bool IsModArchiveName(const std::filesystem::path& path);

// Unpacks the mod archive `archive` into the existing, empty, private folder `folder`: only plain files
// and folders, each below `folder`. Entries whose names hold "..", that are absolute or name a drive,
// links and device, fifo or socket entries are refused, as are archives past `limits`; every refusal and
// a damaged archive raise EModArchiveError. What was unpacked before a refusal stays in `folder`, which
// the caller removes.
void UnpackModArchive(const std::filesystem::path& archive, const std::filesystem::path& folder,
                      const TArchiveLimits& limits = {});

} // namespace common
