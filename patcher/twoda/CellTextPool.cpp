#include "patcher/twoda/CellTextPool.h"

namespace kestrun {

uint32_t CellTextPool::Intern(std::string_view text) {
  const auto found = ids_.find(text);
  if (found != ids_.end()) return found->second;
  const auto id = static_cast<uint32_t>(texts_.size());
  const std::string& stored = texts_.emplace_back(text);
  ids_.emplace(std::string_view(stored), id);
  return id;
}

void CellTextPool::Clear() {
  ids_.clear();
  texts_.clear();
}

} // namespace kestrun
