/*
 * Handles ASCII letter case, searching, trimming, spelling suggestions and integer parsing. The
 * case-blind comparisons all go through the one-character ToLowerAscii, so they agree on which
 * letters are equal, and bytes from 0x80 up compare by value. The number functions work in 64 bits
 * and test the range at every digit, so an overlong text is refused before anything overflows.
 * Refusal is an EConvertError, except in DigitsToUInt32, which returns nothing.
 */
#include "common/Text.h"

#include "common/Errors.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace common {

char ToLowerAscii(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

char ToUpperAscii(char c) noexcept { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string ToLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ToLowerAscii(c);
  return out;
}

std::string ToUpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ToUpperAscii(c);
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ToLowerAscii(a[i]) != ToLowerAscii(b[i])) return false;
  }
  return true;
}

bool StartsWith(std::string_view text, std::string_view prefix) noexcept {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) noexcept {
  return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

bool EndsWithIgnoreCase(std::string_view text, std::string_view suffix) noexcept {
  // The length test has to come first: for a suffix longer than the text the subtraction would
  // wrap around.
  return text.size() >= suffix.size() && EqualsIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
}

bool ContainsIgnoreCase(std::string_view text, std::string_view part) noexcept {
  if (part.empty()) return true;
  // Written as a sum so that a part longer than the text gets no pass at all; a difference of the
  // sizes would wrap.
  for (size_t i = 0; i + part.size() <= text.size(); ++i) {
    if (EqualsIgnoreCase(text.substr(i, part.size()), part)) return true;
  }
  return false;
}

namespace {

// Letters to insert, delete or change, or pairs of neighbours to swap, to turn one text into the
// other, ASCII letter case ignored ("Lable" is one step from "Label").
size_t EditDistanceIgnoreCase(std::string_view a, std::string_view b) {
  auto same = [&](size_t i, size_t j) { return ToLowerAscii(a[i]) == ToLowerAscii(b[j]); };
  // Three rows of the edit table are enough: a row needs the one before it for inserting, deleting
  // and changing, and the one before that for a swap. previous[j] starts as j, the cost of making
  // j letters from none.
  std::vector<size_t> beforePrevious(b.size() + 1);
  std::vector<size_t> previous(b.size() + 1);
  std::vector<size_t> current(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (same(i - 1, j - 1) ? 0 : 1)});
      // For "Lable" and "Label" at i = j = 5 the last two letters are crossed, so the cost is that
      // of "Lab" against "Lab", 0, plus 1. Without this step it would be 2.
      if (i > 1 && j > 1 && same(i - 1, j - 2) && same(i - 2, j - 1)) {
        current[j] = std::min(current[j], beforePrevious[j - 2] + 1);
      }
    }
    // Rotates the rows without copying. The finished row ends up in previous, which is why the
    // result is read there, and current gets the oldest row to overwrite.
    beforePrevious.swap(previous);
    previous.swap(current);
  }
  return previous[b.size()];
}

} // namespace

std::optional<std::string> NearestName(std::string_view name, const std::vector<std::string>& candidates) {
  std::optional<std::string> nearest;
  size_t best = std::numeric_limits<size_t>::max();
  for (const std::string& candidate : candidates) {
    const size_t distance = EditDistanceIgnoreCase(name, candidate);
    // An exact match ends the search even when a near one was found earlier. A candidate that
    // differs only in letter case also has distance 0, but goes on and can become the suggestion.
    if (distance == 0 && candidate == name) return std::nullopt;
    const size_t allowed = std::max<size_t>(1, std::max(name.size(), candidate.size()) / 3);
    // Strictly less, so the first of equally near candidates wins. A longer name of 5 letters
    // allows 1 step, one of 9 letters 3.
    if (distance <= allowed && distance < best) {
      best = distance;
      nearest = candidate;
    }
  }
  return nearest;
}

std::string_view Trim(std::string_view text) noexcept {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsDigits(std::string_view text) noexcept {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

int32_t DigitsToInt32(std::string_view digits) {
  if (!IsDigits(digits)) throw EConvertError(InvalidIntegerMessage(std::string(digits)));
  int64_t value = 0;
  for (char c : digits) {
    // Before each step value is at most 2147483647, so the 64-bit product cannot overflow.
    value = value * 10 + (c - '0');
    if (value > std::numeric_limits<int32_t>::max()) throw EConvertError(InvalidIntegerMessage(std::string(digits)));
  }
  return static_cast<int32_t>(value);
}

std::optional<uint32_t> DigitsToUInt32(std::string_view digits) noexcept {
  if (!IsDigits(digits)) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

namespace {

int HexDigit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses into a magnitude no larger than `limit`; false on any malformed or oversized text.
bool ParseSigned(std::string_view text, uint64_t positiveLimit, bool& negative, uint64_t& magnitude) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Refuses a text with no digits after its sign or base mark, such as "-", "$" or "0x".
  if (i >= text.size()) return false;
  // The negative range reaches one further: "-2147483648" fits 32 bits, "2147483648" does not.
  const uint64_t limit = negative ? positiveLimit + 1 : positiveLimit;
  magnitude = 0;
  for (; i < text.size(); ++i) {
    int d = base == 16 ? HexDigit(text[i]) : ((text[i] >= '0' && text[i] <= '9') ? text[i] - '0' : -1);
    if (d < 0) return false;
    // Tests before multiplying, so magnitude never passes the limit. With limit 2147483647 and
    // magnitude 214748364, digit 7 passes (the quotient is 214748364) and digit 8 fails
    // (214748363).
    if (magnitude > (limit - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) return false;
    magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  return true;
}

} // namespace

int32_t StrToInt32(std::string_view text) {
  bool negative = false;
  uint64_t magnitude = 0;
  if (!ParseSigned(text, static_cast<uint64_t>(std::numeric_limits<int32_t>::max()), negative, magnitude)) {
    throw EConvertError(InvalidIntegerMessage(std::string(text)));
  }
  // Widened before negating, because a magnitude of 2147483648 does not fit int32_t until it is
  // negative.
  int64_t value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  return static_cast<int32_t>(value);
}

int64_t StrToInt64(std::string_view text) {
  bool negative = false;
  uint64_t magnitude = 0;
  if (!ParseSigned(text, static_cast<uint64_t>(std::numeric_limits<int64_t>::max()), negative, magnitude)) {
    throw EConvertError(InvalidIntegerMessage(std::string(text)));
  }
  // A magnitude of 2^63 has no positive int64_t to negate, so it is mapped to the minimum
  // directly.
  if (negative)
    return magnitude == (uint64_t{1} << 63) ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(magnitude);
  return static_cast<int64_t>(magnitude);
}

} // namespace common
