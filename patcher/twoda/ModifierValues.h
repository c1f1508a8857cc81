#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrun {

// Value forms and codes shared by the 2DA modifier kinds.

inline constexpr std::string_view kMemoryKeyPrefix = "2DAMEMORY";
inline constexpr std::string_view kBlankCell = "****";
// The EDead codes of a label lookup that finds nothing.
inline constexpr int32_t kColumnNotFound = 8;
inline constexpr int32_t kRowNotFound = 10;

// A key that stores a table value in token memory: it begins with exactly "2DAMEMORY".
bool IsMemoryKey(std::string_view key);
// A value asking for the next highest value: it begins with "high()" in any letter case.
bool IsHighValue(std::string_view value);
// A value that may ask for an increment: it begins with "inc(" in any letter case.
bool IsIncrementValue(std::string_view value);

} // namespace kestrun
