#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// Letter case: only the ASCII letters A to Z and a to z are folded, everything else is kept, so
// texts in any 8-bit code page compare as the game's data expects.
char ToLowerAscii(char c) noexcept;
char ToUpperAscii(char c) noexcept;
std::string ToLowerAscii(std::string_view text);
std::string ToUpperAscii(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b) noexcept;
bool StartsWith(std::string_view text, std::string_view prefix) noexcept;
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) noexcept;
bool EndsWithIgnoreCase(std::string_view text, std::string_view suffix) noexcept;
bool ContainsIgnoreCase(std::string_view text, std::string_view part) noexcept;

// The candidate closest to `name` by the number of letters to insert, delete or change (ASCII letter
// case ignored), when it is close enough to be a likely misspelling: at most a third of the longer
// name's letters, and at least one. Nothing when no candidate is that close, or when `name` matches
// one exactly.
std::optional<std::string> NearestName(std::string_view name, const std::vector<std::string>& candidates);

// Removes blanks (space, tab, CR, LF) at both ends.
std::string_view Trim(std::string_view text) noexcept;

// True when the text is not empty and holds only the digits 0 to 9 (no sign, no blank).
bool IsDigits(std::string_view text) noexcept;

// Converts a text of digits (IsDigits) to a 32-bit signed integer. Raises EConvertError with
// "'<text>' is not a valid integer value" when the number does not fit.
int32_t DigitsToInt32(std::string_view digits);
// The number a text of digits (IsDigits) stands for when it fits 32 bits unsigned; nothing for any
// other text. For numbers that name a place (a StrRef, an index), where no number is also an answer.
std::optional<uint32_t> DigitsToUInt32(std::string_view digits) noexcept;

// The run time's integer conversion: optional leading blanks, an optional sign, then decimal digits,
// or hexadecimal digits after "$" or "0x". Raises EConvertError "'<text>' is not a valid integer
// value" for anything else, or for a number outside the 32-bit (64-bit) signed range.
int32_t StrToInt32(std::string_view text);
int64_t StrToInt64(std::string_view text);

} // namespace common
