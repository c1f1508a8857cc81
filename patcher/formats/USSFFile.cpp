#include "patcher/formats/USSFFile.h"

#include "common/AtomicFile.h"
#include "common/ByteCursor.h"
#include "common/ByteWriter.h"
#include "common/FileHelpers.h"
#include "common/Text.h"

namespace kestrun {

namespace {

constexpr std::string_view kSignature = "SSF V1.1";
constexpr uint32_t kHeaderSize = 12;
constexpr size_t kEntrySize = 4;
// What a new sound set holds, as the game's own files do.
constexpr size_t kNewEntryCount = 40;

// The one table of slot names, in slot order.
constexpr std::array<std::string_view, kSSFGameSlotCount> kSlotNames = {
    "Battlecry 1", "Battlecry 2",     "Battlecry 3",    "Battlecry 4",    "Battlecry 5", "Battlecry 6",  "Selected 1",
    "Selected 2",  "Selected 3",      "Attack 1",       "Attack 2",       "Attack 3",    "Pain 1",       "Pain 2",
    "Low health",  "Death",           "Critical hit",   "Target immune",  "Place mine",  "Disarm mine",  "Stealth on",
    "Search",      "Pick lock start", "Pick lock fail", "Pick lock done", "Leave party", "Rejoin party", "Poisoned",
};

// The one place where data missing at the end of the file becomes an ESSFError.
[[noreturn]] void RaiseCutShort(const common::ECursorRange& e) {
  throw ESSFError("Unexpected end of file while reading " + e.Section() + ". The sound set is truncated!",
                  ESSFError::kErrTruncated);
}

// Refuses a table that starts beyond the end of the file, or inside the header, where setting a slot
// would rewrite the header itself.
void CheckTablePlace(uint32_t offset, size_t fileSize) {
  const std::string where = "The StrRef table of the sound set (at offset " + std::to_string(offset) + ")";
  if (offset < kHeaderSize) {
    throw ESSFError(where + " lies inside its 12-byte header.", ESSFError::kErrTableOutOfRange);
  }
  if (offset > fileSize) {
    throw ESSFError(where + " lies beyond its end (" + std::to_string(fileSize) + " bytes).",
                    ESSFError::kErrTableOutOfRange);
  }
}

} // namespace

std::optional<size_t> SSFSlotOfName(std::string_view name) {
  for (size_t slot = 0; slot < kSlotNames.size(); ++slot) {
    if (common::EqualsIgnoreCase(kSlotNames[slot], name)) return slot;
  }
  return std::nullopt;
}

std::string SSFSlotName(size_t slot) {
  if (slot < kSlotNames.size()) return std::string(kSlotNames[slot]);
  return "(slot " + std::to_string(slot) + ")";
}

TSSFFile::TSSFFile() : strRefs_(kNewEntryCount, kSSFNoStrRef) {}

void TSSFFile::LoadFromFile(const std::filesystem::path& fileName) { LoadFromBytes(common::ReadWholeFile(fileName)); }

void TSSFFile::LoadFromBytes(std::string_view bytes) {
  // Parsed into a fresh sound set, so a refused file leaves this one as it was.
  TSSFFile loaded;
  try {
    loaded.Parse(bytes);
  } catch (const common::ECursorRange& e) {
    RaiseCutShort(e);
  }
  *this = std::move(loaded);
}

void TSSFFile::Parse(std::string_view bytes) {
  common::ByteCursor cursor(bytes);
  std::array<char, 4> type{};
  std::array<char, 4> version{};
  common::ReadTag(cursor, type);
  common::ReadTag(cursor, version);
  if (common::TagText(type) != kSignature.substr(0, 4)) {
    throw ESSFError("Type mismatch. The file is not a sound set (SSF)!", ESSFError::kErrTypeMismatch);
  }
  if (common::TagText(version) != kSignature.substr(4)) {
    throw ESSFError("Version mismatch. The file is not a V1.1 sound set!", ESSFError::kErrVersionMismatch);
  }

  cursor.SetSection("the sound set header");
  const uint32_t offsetToTable = cursor.U32();
  CheckTablePlace(offsetToTable, bytes.size());
  betweenHeaderAndTable_ = std::string(cursor.Bytes(offsetToTable - kHeaderSize));

  cursor.SetSection("the StrRef table");
  cursor.Require(kSSFGameSlotCount * kEntrySize);
  // The format stores no count: every whole entry up to the end of the file belongs to the table.
  strRefs_.clear();
  strRefs_.reserve(cursor.Remaining() / kEntrySize);
  while (cursor.CanRead(kEntrySize)) strRefs_.push_back(cursor.U32());
  partialEntry_ = std::string(cursor.Bytes(cursor.Remaining()));
}

void TSSFFile::SaveToFile(const std::filesystem::path& fileName) const {
  const std::string bytes = SaveToBytes();
  common::ClearReadOnly(fileName);
  common::AtomicFile::WriteWholeFile(fileName, bytes);
}

std::string TSSFFile::SaveToBytes() const {
  common::ByteWriter out;
  out.Reserve(kHeaderSize + betweenHeaderAndTable_.size() + kEntrySize * strRefs_.size() + partialEntry_.size());
  out.Bytes(kSignature);
  // Fits: these bytes came from a file whose offset was a 32-bit number.
  out.U32(static_cast<uint32_t>(kHeaderSize + betweenHeaderAndTable_.size()));
  out.Bytes(betweenHeaderAndTable_);
  for (const uint32_t strRef : strRefs_) out.U32(strRef);
  out.Bytes(partialEntry_);
  return out.Take();
}

void TSSFFile::CheckSlot(size_t slot) const {
  if (slot < strRefs_.size()) return;
  throw ESSFError(
      "The sound set has no slot " + std::to_string(slot) + " (it holds " + std::to_string(strRefs_.size()) + ").",
      ESSFError::kErrNoSuchSlot);
}

uint32_t TSSFFile::StrRef(size_t slot) const {
  CheckSlot(slot);
  return strRefs_[slot];
}

void TSSFFile::SetStrRef(size_t slot, uint32_t strRef) {
  CheckSlot(slot);
  strRefs_[slot] = strRef;
}

} // namespace kestrun
