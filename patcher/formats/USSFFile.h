#pragma once

#include "common/Errors.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrun {

// Failure of the sound-set handler: a damaged sound set, or a slot the file does not hold.
class ESSFError : public common::ECodedError {
public:
  enum TCode : int32_t {
    kErrTypeMismatch = 1,
    kErrVersionMismatch = 2,
    kErrTruncated = 3,
    kErrTableOutOfRange = 4,
    kErrNoSuchSlot = 5,
  };
  ESSFError(const std::string& message, TCode code) : common::ECodedError(message, code) {}
  // " (SSF-" + code + ")".
  std::optional<std::string> LogTag() const override { return " (SSF-" + std::to_string(Code()) + ")"; }
};

// The StrRef of a slot that plays no sound.
constexpr uint32_t kSSFNoStrRef = 0xFFFFFFFFu;
// How many slots the game reads from the start of the table; a table holding fewer is refused.
constexpr size_t kSSFGameSlotCount = 28;

// The slot that a name stands for ("Battlecry 1" is 0, "Poisoned" 27), any letter case; nothing for
// a name that is no slot's.
std::optional<size_t> SSFSlotOfName(std::string_view name);
// The name of a slot the game reads, or "(slot N)" for one beyond them.
std::string SSFSlotName(size_t slot);

// A sound set (SSF V1.1) in memory: a 12-byte header ("SSF ", "V1.1", the offset of the StrRef
// table), then the table, one 32-bit StrRef per slot. Every byte the handler does not interpret
// (bytes between the header and the table, entries beyond the game's slots, a partial entry at the
// end) is kept, so loading then saving an unchanged file gives the same bytes.
class TSSFFile {
public:
  // A sound set of 40 slots, none of them set, its table right after the header.
  TSSFFile();

  // Replaces the content with the file's. Raises ESSFError for a damaged sound set (not a V1.1
  // sound set, a table beyond the end of the file or inside the header, fewer than 28 entries),
  // common::EFileOpenError when it cannot be read. A failed load leaves the content as it was.
  void LoadFromFile(const std::filesystem::path& fileName);
  // The same from the bytes of a whole file held in memory; raises ESSFError only.
  void LoadFromBytes(std::string_view bytes);
  // Writes the sound set to `fileName` by atomic replacement, clearing a read-only attribute first.
  // Raises common::EFileCreateError / EInOutError when the file system refuses; the old file stays.
  void SaveToFile(const std::filesystem::path& fileName) const;
  // The bytes SaveToFile writes.
  std::string SaveToBytes() const;

  // How many whole entries the table holds (at least 28).
  size_t EntryCount() const noexcept { return strRefs_.size(); }
  // The StrRef of a slot; raises ESSFError (kErrNoSuchSlot) for a slot beyond the table.
  uint32_t StrRef(size_t slot) const;
  // Sets the StrRef of a slot; raises ESSFError (kErrNoSuchSlot) for a slot beyond the table, and
  // then changes nothing.
  void SetStrRef(size_t slot, uint32_t strRef);

private:
  void Parse(std::string_view bytes);
  void CheckSlot(size_t slot) const;

  // The bytes between the 12-byte header and the table, as read.
  std::string betweenHeaderAndTable_;
  std::vector<uint32_t> strRefs_;
  // The last bytes of the file when they make no whole entry, as read.
  std::string partialEntry_;
};

} // namespace kestrun
