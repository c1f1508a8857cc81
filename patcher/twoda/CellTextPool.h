#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrun {

// Each distinct text stored once and numbered, so a table of many equal cells costs one copy of the
// text and the writer can group cells by text without hashing every cell.
class CellTextPool {
public:
  CellTextPool() = default;
  CellTextPool(const CellTextPool&) = delete;
  CellTextPool& operator=(const CellTextPool&) = delete;
  CellTextPool(CellTextPool&&) noexcept = default;
  CellTextPool& operator=(CellTextPool&&) noexcept = default;

  // The number of `text`, adding it when it is new. Numbers are dense, from 0, in order of adding.
  uint32_t Intern(std::string_view text);
  // The text of a number returned by Intern; the reference stays valid until Clear.
  const std::string& Text(uint32_t id) const { return texts_[id]; }
  // The number of `text` when it has been added, else nothing.
  std::optional<uint32_t> Find(std::string_view text) const;

  static constexpr int64_t kNotANumber = -1;
  static constexpr int64_t kBeyond32Bits = -2;
  // The text of `id` read as a decimal number when it is one (digits 0 to 9 only, at least one):
  // its value, or kBeyond32Bits when it does not fit a 32-bit signed integer; kNotANumber for any
  // other text. Worked out once per text, so scans of many cells compare numbers only.
  int64_t Number(uint32_t id) const { return numbers_[id]; }
  // The same reading for any text.
  static int64_t NumberOf(std::string_view text) noexcept;
  size_t Size() const noexcept { return texts_.size(); }
  void Clear();

private:
  // A deque keeps every text at its address as the pool grows and when the pool is moved, so the
  // views in ids_ stay valid.
  std::deque<std::string> texts_;
  std::vector<int64_t> numbers_;
  std::unordered_map<std::string_view, uint32_t> ids_;
};

} // namespace kestrun
