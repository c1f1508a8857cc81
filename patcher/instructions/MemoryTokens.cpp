#include "patcher/instructions/MemoryTokens.h"

#include "common/Text.h"

namespace kestrun {

bool IsMemoryKey(std::string_view key) { return common::StartsWith(key, kMemoryKeyPrefix); }

std::optional<int32_t> MemorySlotOf(std::string_view token) {
  const std::string_view rest = token.substr(std::min(token.size(), kMemoryKeyPrefix.size()));
  if (!common::IsDigits(rest)) return std::nullopt;
  const int32_t slot = common::DigitsToInt32(rest);
  return slot == 0 ? 1 : slot;
}

} // namespace kestrun
