#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// Builds a file's bytes in memory, little-endian, so a writer can fill placeholders afterwards and
// hand the finished buffer to AtomicFile in one piece.
class ByteWriter {
public:
  void U8(uint8_t v) { bytes_.push_back(static_cast<char>(v)); }
  void U16(uint16_t v) {
    const char b[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
    bytes_.append(b, sizeof b);
  }
  void U32(uint32_t v) {
    const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
    bytes_.append(b, sizeof b);
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void U64(uint64_t v) {
    for (int i = 0; i < 8; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void F32(float v) { U32(std::bit_cast<uint32_t>(v)); }
  void F64(double v) { U64(std::bit_cast<uint64_t>(v)); }
  // Many 16-bit values at once, as one block of a file's table.
  void U16s(const std::vector<uint16_t>& values) {
    const size_t at = bytes_.size();
    bytes_.resize(at + 2 * values.size());
    char* out = bytes_.data() + at;
    for (const uint16_t v : values) {
      *out++ = static_cast<char>(v);
      *out++ = static_cast<char>(v >> 8);
    }
  }
  void Bytes(std::string_view b) { bytes_.append(b); }
  void Zeros(size_t count) { bytes_.append(count, '\0'); }

  // Overwrites four bytes already written at `offset`.
  void PatchU32(size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i)
      bytes_[offset + static_cast<size_t>(i)] = static_cast<char>(static_cast<uint8_t>(v >> (8 * i)));
  }
  void PatchU16(size_t offset, uint16_t v) {
    bytes_[offset] = static_cast<char>(static_cast<uint8_t>(v));
    bytes_[offset + 1] = static_cast<char>(static_cast<uint8_t>(v >> 8));
  }

  // Makes room for `total` bytes at once: a writer that knows the file's size fills one buffer
  // instead of growing and copying it again and again.
  void Reserve(size_t total) { bytes_.reserve(total); }

  // Empties the buffer and keeps its memory, so one buffer can carry a large file out in pieces.
  void Clear() noexcept { bytes_.clear(); }

  size_t Size() const noexcept { return bytes_.size(); }
  const std::string& Data() const noexcept { return bytes_; }
  std::string Take() { return std::move(bytes_); }

private:
  std::string bytes_;
};

} // namespace common
