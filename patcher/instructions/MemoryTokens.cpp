/*
 * Recognises tokens by their text and reads the slot number from a 2DAMEMORY one.
 */
#include "patcher/instructions/MemoryTokens.h"

#include "common/Text.h"
#include "patcher/instructions/InstructionKeys.h"

namespace kestrun {

bool IsMemoryKey(std::string_view key) { return common::StartsWith(key, kMemoryKeyPrefix); }

bool IsStrRefTokenText(std::string_view value) {
  return common::StartsWithIgnoreCase(value, kStrRefKeyPrefix) &&
         common::IsDigits(value.substr(kStrRefKeyPrefix.size()));
}

bool IsToken(std::string_view value) { return IsStrRefTokenText(value) || IsMemoryKey(value); }

std::optional<int32_t> MemorySlotOf(std::string_view token) {
  // The prefix is cut by length without being compared, and the minimum keeps substr from throwing
  // on shorter text. "2DAMEMORY7" gives 7, "2DAMEMORY0" gives 1.
  const std::string_view rest = token.substr(std::min(token.size(), kMemoryKeyPrefix.size()));
  if (!common::IsDigits(rest)) return std::nullopt;
  const int32_t slot = common::DigitsToInt32(rest);
  return slot == 0 ? 1 : slot;
}

} // namespace kestrun
