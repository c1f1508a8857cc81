#pragma once

#include "patcher/instructions/MemoryTokens.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrun {

// The StrRef token table: rows of (token number, value) in the order of [TLKList]. A value is first
// an entry index of the append file and, after the talk-table append, a StrRef of the game's table.
// A token number may occur in several rows; the first row counts.
class TStrRefList {
public:
  void Clear();
  void Add(int32_t token, int32_t value);
  size_t Count() const noexcept { return tokens_.size(); }
  int32_t Token(size_t row) const { return tokens_.at(row); }
  int32_t Value(size_t row) const { return values_.at(row); }
  void SetValue(size_t row, int32_t value) { values_.at(row) = value; }
  // A kept row holds the StrRef of an entry the game's table had before the run: no later append
  // rewrites it, so the token keeps the entry it was given.
  void Keep(size_t row) { kept_.at(row) = 1; }
  bool Kept(size_t row) const { return kept_.at(row) != 0; }
  // The value of the first row whose token number is `token`, or nothing.
  std::optional<int32_t> Find(int32_t token) const;

private:
  std::vector<int32_t> tokens_;
  std::vector<int32_t> values_;
  std::vector<uint8_t> kept_;
};

// The 2DAMEMORY slots, numbered from 1. The memory is as long as the highest slot number stored so
// far; slots below it that were never written hold empty text. Only written slots take space, so a
// slot number near the 32-bit limit costs no more than slot 1.
class TMemory {
public:
  void Clear();
  // The number of slots (the highest slot number stored so far).
  int32_t Count() const noexcept { return count_; }
  // Grows the memory to `count` slots when it is shorter.
  void GrowTo(int32_t count);
  // The content of slot `number` (1 .. Count()); empty text for a slot never written.
  const std::string& Get(int32_t number) const;
  // The slot `number` (1 .. Count()) for writing; the reference stays valid until Clear.
  std::string& Slot(int32_t number);

private:
  std::map<int32_t, std::string> slots_;
  int32_t count_ = 0;
};

} // namespace kestrun
