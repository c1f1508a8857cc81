/*
 * Collects header values and entries, then writes the table in one go. Build works out counts,
 * sizes and offsets itself and uses an override only where one is set.
 */
#include "tests/support/TlkBuilder.h"

#include "common/ByteWriter.h"
#include "tests/support/Padded.h"

namespace testsupport {

TlkBuilder& TlkBuilder::Type(std::string_view fourBytes) {
  type_ = Padded(fourBytes, 4);
  return *this;
}

TlkBuilder& TlkBuilder::Version(std::string_view fourBytes) {
  version_ = Padded(fourBytes, 4);
  return *this;
}

TlkBuilder& TlkBuilder::LanguageId(int32_t id) {
  languageId_ = id;
  return *this;
}

TlkBuilder& TlkBuilder::StringCount(uint32_t count) {
  stringCount_ = count;
  return *this;
}

TlkBuilder& TlkBuilder::StringEntriesOffset(uint32_t offset) {
  stringEntriesOffset_ = offset;
  return *this;
}

TlkBuilder& TlkBuilder::Add(std::string text) {
  TlkEntry entry;
  entry.text = std::move(text);
  return Add(std::move(entry));
}

TlkBuilder& TlkBuilder::Add(TlkEntry entry) {
  entries_.push_back(std::move(entry));
  return *this;
}

std::string TlkBuilder::Build() const {
  // The header is five 4-byte values and each entry takes 40 bytes, so with 2 entries the texts
  // start at 100.
  const auto packedStart = static_cast<uint32_t>(20 + 40 * entries_.size());
  common::ByteWriter w;
  w.Bytes(type_);
  w.Bytes(version_);
  w.I32(languageId_);
  w.U32(stringCount_.value_or(static_cast<uint32_t>(entries_.size())));
  w.U32(stringEntriesOffset_.value_or(packedStart));
  // Counted from the start of the texts, not of the file: "ab", "" and "cde" get 0, 0 and 2. It
  // advances by the real text length even when an entry overrides its size.
  uint32_t offset = 0;
  for (const TlkEntry& e : entries_) {
    w.U32(e.flags);
    w.Bytes(Padded(e.soundResRef, 16));
    w.U32(e.volumeVariance);
    w.U32(e.pitchVariance);
    w.U32(e.offsetToString.value_or(e.text.empty() ? 0 : offset));
    w.U32(e.stringSize.value_or(static_cast<uint32_t>(e.text.size())));
    w.F32(e.soundLength);
    offset += static_cast<uint32_t>(e.text.size());
  }
  for (const TlkEntry& e : entries_) w.Bytes(e.text);
  return w.Take();
}

} // namespace testsupport
