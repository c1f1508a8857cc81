/*
 * Decodes little-endian numbers and byte runs from a buffer held elsewhere, advancing one shared
 * position. Reads that need an exact count pass through Require, which raises before the position
 * changes, so a failed read leaves the cursor where it was. The section name set beforehand is
 * turned into text when a range failure is raised. Returned views point into the caller's buffer,
 * which must outlive them and the cursor.
 */
#include "common/ByteCursor.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace common {

namespace {

std::string RangeMessage(const std::string& source, const std::string& section, size_t offset, size_t wanted,
                         size_t size) {
  return "Unexpected end of data in " + (source.empty() ? std::string("buffer") : source) +
         (section.empty() ? std::string() : " (" + section + ")") + ": " + std::to_string(wanted) +
         " bytes wanted at offset " + std::to_string(offset) + ", size " + std::to_string(size);
}

} // namespace

// The base is built first, so the message copies the section before the last initialiser moves it
// away.
ECursorRange::ECursorRange(const std::string& source, std::string section, size_t offset, size_t wanted, size_t size)
    : std::runtime_error(RangeMessage(source, section, offset, wanted, size)),
      offset_(offset),
      section_(std::move(section)) {}

ByteCursor::ByteCursor(std::string_view data, std::string sourceName) : data_(data), source_(std::move(sourceName)) {}

bool ByteCursor::Fits(size_t offset, size_t count) const noexcept {
  // Subtracting after the first test avoids the sum offset + count, which could wrap for a huge
  // count. With size 10 and offset 4, a count of 6 fits and 7 does not.
  return offset <= data_.size() && count <= data_.size() - offset;
}

void ByteCursor::Require(size_t count) const {
  if (!Fits(pos_, count)) RaiseRange(pos_, count);
}

void ByteCursor::SetSection(const char* name) noexcept {
  sectionName_ = name;
  // Without the reset, the new part would be reported with the previous part's item number.
  sectionItem_.reset();
}

void ByteCursor::SetSection(const char* name, uint64_t item) noexcept {
  sectionName_ = name;
  sectionItem_ = item;
}

void ByteCursor::RaiseRange(size_t offset, size_t wanted) const {
  std::string section = sectionName_ != nullptr ? sectionName_ : "";
  if (sectionItem_) section += " " + std::to_string(*sectionItem_);
  throw ECursorRange(source_, std::move(section), offset, wanted, data_.size());
}

void ByteCursor::Seek(size_t offset) {
  // An offset equal to the size passes: the cursor may stand at the end, where only reads of zero
  // bytes succeed.
  if (offset > data_.size()) RaiseRange(offset, 0);
  pos_ = offset;
}

void ByteCursor::Skip(size_t count) {
  Require(count);
  pos_ += count;
}

uint8_t ByteCursor::U8() {
  Require(1);
  return static_cast<uint8_t>(data_[pos_++]);
}

uint16_t ByteCursor::U16() {
  Require(2);
  // Each byte goes through uint8_t first, since a signed char of 0x80 or more would spread its
  // sign bit over the high byte.
  uint16_t v = static_cast<uint16_t>(static_cast<uint8_t>(data_[pos_]) | (static_cast<uint8_t>(data_[pos_ + 1]) << 8));
  pos_ += 2;
  return v;
}

uint32_t ByteCursor::U32() {
  Require(4);
  uint32_t v = 0;
  // Runs from the last byte to the first, so the first ends up lowest: 01 02 00 00 gives 0x201, or
  // 513.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(data_[pos_ + static_cast<size_t>(i)]);
  pos_ += 4;
  return v;
}

uint64_t ByteCursor::U64() {
  Require(8);
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(data_[pos_ + static_cast<size_t>(i)]);
  pos_ += 8;
  return v;
}

float ByteCursor::F32() { return std::bit_cast<float>(U32()); }

double ByteCursor::F64() { return std::bit_cast<double>(U64()); }

std::string_view ByteCursor::Bytes(size_t count) {
  Require(count);
  std::string_view out = data_.substr(pos_, count);
  pos_ += count;
  return out;
}

std::string_view ByteCursor::BytesUpTo(size_t count) {
  // Clamped to what remains, so the check in Bytes cannot fail here.
  size_t n = count < Remaining() ? count : Remaining();
  return Bytes(n);
}

std::optional<std::string_view> ByteCursor::BytesBefore(char terminator, size_t maxLength) {
  // The terminator may stand right after `maxLength` bytes, so one byte more is looked at.
  const size_t window = maxLength < Remaining() ? maxLength + 1 : Remaining();
  const std::string_view ahead = data_.substr(pos_, window);
  const size_t end = ahead.find(terminator);
  if (end != std::string_view::npos) {
    pos_ += end + 1;
    return ahead.substr(0, end);
  }
  // A window larger than maxLength means enough data was searched and the text is too long.
  // Otherwise the data ended first. For "abc" without a terminator, maxLength 2 searches 3 bytes
  // and gives nothing, while maxLength 3 raises.
  if (window > maxLength) return std::nullopt;
  RaiseRange(pos_, window + 1);
}

std::string_view ByteCursor::PeekUpTo(uint64_t offset, size_t count) const noexcept {
  // Compared in 64 bits before the cast, so a large offset cannot be narrowed into a valid one.
  if (offset >= data_.size()) return {};
  return data_.substr(static_cast<size_t>(offset), count);
}

std::string_view TextUpToZero(std::string_view bytes) {
  size_t zero = bytes.find('\0');
  return zero == std::string_view::npos ? bytes : bytes.substr(0, zero);
}

void ReadTag(ByteCursor& cursor, std::array<char, 4>& tag) {
  const std::string_view bytes = cursor.BytesUpTo(tag.size());
  // Clears what an earlier read left, so a tag cut to "AB" becomes 'A', 'B', 0, 0.
  tag.fill('\0');
  std::copy(bytes.begin(), bytes.end(), tag.begin());
}

// The view points into `tag` and is valid only as long as that array is.
std::string_view TagText(const std::array<char, 4>& tag) {
  return TextUpToZero(std::string_view(tag.data(), tag.size()));
}

} // namespace common
