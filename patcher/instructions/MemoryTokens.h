#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrun {

// The token memory's names: a storing key of a 2DA modifier and a token in a value or script both
// begin with exactly this, letter case included.
inline constexpr std::string_view kMemoryKeyPrefix = "2DAMEMORY";

// A key that stores a table value in token memory, or a value that reads one: it begins with exactly
// "2DAMEMORY".
bool IsMemoryKey(std::string_view key);

// True when the whole value is a StrRef token: "strref" in any letter case followed by digits.
bool IsStrRefTokenText(std::string_view value);

// A value a run resolves as a token where tokens are read: a StrRef token or a 2DAMEMORY one.
bool IsToken(std::string_view value);

// The slot a "2DAMEMORY" key or token names, as a run takes it: the number after the prefix, 0 taken
// as 1; nothing when what follows is not digits (a run then takes slot 1 after a warning). Raises
// common::EConvertError for digits beyond 2147483647, which ends a run.
std::optional<int32_t> MemorySlotOf(std::string_view token);

} // namespace kestrun
