/*
 * Numbers distinct texts and keeps each text's decimal reading beside it. Intern adds to all three
 * containers together, so one id indexes both texts_ and numbers_.
 */
#include "patcher/twoda/CellTextPool.h"

#include <limits>

namespace kestrun {

int64_t CellTextPool::NumberOf(std::string_view text) noexcept {
  if (text.empty()) return kNotANumber;
  int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return kNotANumber;
    // Past 32 bits only the digits matter: the rest must still be digits for a number.
    if (value <= std::numeric_limits<int32_t>::max()) value = value * 10 + (c - '0');
  }
  // For "2147483648" the value passes the 32-bit limit and gives kBeyond32Bits; "007" gives 7.
  return value > std::numeric_limits<int32_t>::max() ? kBeyond32Bits : value;
}

uint32_t CellTextPool::Intern(std::string_view text) {
  const auto found = ids_.find(text);
  if (found != ids_.end()) return found->second;
  const auto id = static_cast<uint32_t>(texts_.size());
  const std::string& stored = texts_.emplace_back(text);
  // The key must view the stored copy, because the caller's text may be gone later.
  ids_.emplace(std::string_view(stored), id);
  numbers_.push_back(NumberOf(stored));
  return id;
}

std::optional<uint32_t> CellTextPool::Find(std::string_view text) const {
  const auto found = ids_.find(text);
  if (found == ids_.end()) return std::nullopt;
  return found->second;
}

void CellTextPool::Clear() {
  ids_.clear();
  texts_.clear();
  numbers_.clear();
}

} // namespace kestrun
