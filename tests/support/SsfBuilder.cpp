/*
 * Gathers the parts of a sound set through chained setters, and Build writes them in file order.
 * Build changes nothing, so one builder can give several files.
 */
#include "tests/support/SsfBuilder.h"

#include "common/ByteWriter.h"
#include "tests/support/Padded.h"

namespace testsupport {

SsfBuilder& SsfBuilder::Type(std::string_view fourBytes) {
  type_ = Padded(fourBytes, 4);
  return *this;
}

SsfBuilder& SsfBuilder::Version(std::string_view fourBytes) {
  version_ = Padded(fourBytes, 4);
  return *this;
}

SsfBuilder& SsfBuilder::Offset(uint32_t offset) {
  offset_ = offset;
  return *this;
}

SsfBuilder& SsfBuilder::BetweenHeaderAndTable(std::string bytes) {
  between_ = std::move(bytes);
  return *this;
}

SsfBuilder& SsfBuilder::EntryCount(size_t count) {
  strRefs_.resize(count, 0xFFFFFFFFu);
  return *this;
}

SsfBuilder& SsfBuilder::Set(size_t slot, uint32_t strRef) {
  // A slot past the end grows the table and leaves the gap unset: Set(42, 7) on 40 entries gives
  // 43.
  if (slot >= strRefs_.size()) strRefs_.resize(slot + 1, 0xFFFFFFFFu);
  strRefs_[slot] = strRef;
  return *this;
}

SsfBuilder& SsfBuilder::After(std::string bytes) {
  after_ = std::move(bytes);
  return *this;
}

std::string SsfBuilder::Build() const {
  common::ByteWriter out;
  out.Bytes(type_);
  out.Bytes(version_);
  // The two tags and this offset take 12 bytes.
  out.U32(offset_.value_or(12 + static_cast<uint32_t>(between_.size())));
  out.Bytes(between_);
  for (const uint32_t strRef : strRefs_) out.U32(strRef);
  out.Bytes(after_);
  return out.Take();
}

} // namespace testsupport
