#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace common {

// Raised by ByteCursor when a read or seek would leave the buffer. Carries the offset, the number
// of bytes asked for and the part of the file being read, so a handler can turn it into its own
// error class and message.
class ECursorRange : public std::runtime_error {
public:
  ECursorRange(const std::string& source, std::string section, size_t offset, size_t wanted, size_t size);
  size_t Offset() const noexcept { return offset_; }
  // The part of the file the reader named with ByteCursor::SetSection, e.g. "the data of field 3";
  // empty when none was named.
  const std::string& Section() const noexcept { return section_; }

private:
  size_t offset_;
  std::string section_;
};

// A bounds-checked reader over a whole file held in memory, and the one place where reads past the
// end are checked and reported. Every read goes through one check that cannot overflow; numbers are
// decoded little-endian field by field, never by casting structs.
class ByteCursor {
public:
  explicit ByteCursor(std::string_view data, std::string sourceName = {});

  size_t Size() const noexcept { return data_.size(); }
  size_t Position() const noexcept { return pos_; }
  size_t Remaining() const noexcept { return data_.size() - pos_; }
  // True when `count` bytes can be read starting at `offset`.
  bool Fits(size_t offset, size_t count) const noexcept;
  bool CanRead(size_t count) const noexcept { return Fits(pos_, count); }
  // Raises ECursorRange unless `count` bytes follow: for a reader that allocates room for a count
  // taken from the file before it reads the items.
  void Require(size_t count) const;

  // Names the part of the file read from now on; ECursorRange carries it. `name` must outlive the
  // cursor (a literal); with `item`, the part is named `name` + " " + item, e.g. "the list of
  // field" and 3. Costs nothing until a read fails.
  void SetSection(const char* name) noexcept;
  void SetSection(const char* name, uint64_t item) noexcept;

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
  // The bytes up to the next `terminator`, at most `maxLength` of them, and moves past the
  // terminator. Nothing (and no move) when more than `maxLength` bytes come before it; raises
  // ECursorRange when the data ends before it.
  std::optional<std::string_view> BytesBefore(char terminator, size_t maxLength);
  // Up to `count` bytes at `offset`, without moving: what the data holds there, nothing when
  // `offset` lies at or beyond the end. For data a format lets run past the end of the file.
  std::string_view PeekUpTo(uint64_t offset, size_t count) const noexcept;

  std::string_view Data() const noexcept { return data_; }
  const std::string& SourceName() const noexcept { return source_; }

private:
  [[noreturn]] void RaiseRange(size_t offset, size_t wanted) const;

  std::string_view data_;
  std::string source_;
  size_t pos_ = 0;
  const char* sectionName_ = nullptr;
  std::optional<uint64_t> sectionItem_;
};

// Text of a fixed-size tag: its bytes up to the first zero byte.
std::string_view TextUpToZero(std::string_view bytes);

// Reads a four-byte tag; bytes missing at the end of the data stay zero, so a cut tag fails the
// comparison that follows instead of raising.
void ReadTag(ByteCursor& cursor, std::array<char, 4>& tag);
// The tag's text up to its first zero byte.
std::string_view TagText(const std::array<char, 4>& tag);

} // namespace common
