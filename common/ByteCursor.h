#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace common {

// Raised by ByteCursor when a read or seek would leave the buffer. Carries the offset and the
// number of bytes asked for, so a handler can turn it into its own error class and message.
class ECursorRange : public std::runtime_error {
public:
  ECursorRange(const std::string& source, size_t offset, size_t wanted, size_t size);
  size_t Offset() const noexcept { return offset_; }

private:
  size_t offset_;
};

// A bounds-checked reader over a whole file held in memory. Every read goes through one check that
// cannot overflow; numbers are decoded little-endian field by field, never by casting structs.
class ByteCursor {
public:
  explicit ByteCursor(std::string_view data, std::string sourceName = {});

  size_t Size() const noexcept { return data_.size(); }
  size_t Position() const noexcept { return pos_; }
  size_t Remaining() const noexcept { return data_.size() - pos_; }
  // True when `count` bytes can be read starting at `offset`.
  bool Fits(size_t offset, size_t count) const noexcept;
  bool CanRead(size_t count) const noexcept { return Fits(pos_, count); }

  // Moves to an absolute position; the end of the buffer is a valid position. Raises ECursorRange
  // beyond it.
  void Seek(size_t offset);
  void Skip(size_t count);

  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  int32_t I32() { return static_cast<int32_t>(U32()); }
  uint64_t U64();
  float F32();
  double F64();
  // The next `count` bytes; raises ECursorRange when fewer remain.
  std::string_view Bytes(size_t count);
  // Up to `count` bytes: what remains when fewer than `count` are left.
  std::string_view BytesUpTo(size_t count);

  std::string_view Data() const noexcept { return data_; }
  const std::string& SourceName() const noexcept { return source_; }

private:
  void Require(size_t count) const;

  std::string_view data_;
  std::string source_;
  size_t pos_ = 0;
};

// Text of a fixed-size tag: its bytes up to the first zero byte.
std::string_view TextUpToZero(std::string_view bytes);

} // namespace common
