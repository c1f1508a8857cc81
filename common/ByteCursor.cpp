#include "common/ByteCursor.h"

#include <bit>
#include <cstring>

namespace common {

ECursorRange::ECursorRange(const std::string& source, size_t offset, size_t wanted, size_t size)
    : std::runtime_error("Unexpected end of data in " + (source.empty() ? std::string("buffer") : source) + ": " +
                         std::to_string(wanted) + " bytes wanted at offset " + std::to_string(offset) + ", size " +
                         std::to_string(size)),
      offset_(offset) {}

ByteCursor::ByteCursor(std::string_view data, std::string sourceName) : data_(data), source_(std::move(sourceName)) {}

bool ByteCursor::Fits(size_t offset, size_t count) const noexcept {
  return offset <= data_.size() && count <= data_.size() - offset;
}

void ByteCursor::Require(size_t count) const {
  if (!Fits(pos_, count)) throw ECursorRange(source_, pos_, count, data_.size());
}

void ByteCursor::Seek(size_t offset) {
  if (offset > data_.size()) throw ECursorRange(source_, offset, 0, data_.size());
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
  uint16_t v = static_cast<uint16_t>(static_cast<uint8_t>(data_[pos_]) | (static_cast<uint8_t>(data_[pos_ + 1]) << 8));
  pos_ += 2;
  return v;
}

uint32_t ByteCursor::U32() {
  Require(4);
  uint32_t v = 0;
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
  size_t n = count < Remaining() ? count : Remaining();
  return Bytes(n);
}

std::string_view TextUpToZero(std::string_view bytes) {
  size_t zero = bytes.find('\0');
  return zero == std::string_view::npos ? bytes : bytes.substr(0, zero);
}

} // namespace common
