/*
 * Converts between Windows-1252 bytes and UTF-8, one character at a time through a code point. One
 * table serves both directions for the bytes 0x80 to 0x9F; the other bytes equal their code
 * points. The string functions loop over the single-character ones, and the strict decoder also
 * decides whether a text counts as UTF-8.
 */
#include "common/Cp1252.h"

#include <cstdint>

namespace common {

namespace {

// Code points of the bytes 0x80 to 0x9F; the unassigned ones keep their own number.
constexpr char32_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

char32_t Cp1252CharOf(unsigned char byte) noexcept {
  return (byte >= 0x80 && byte <= 0x9F) ? kHigh[byte - 0x80] : static_cast<char32_t>(byte);
}

int Cp1252ByteOf(char32_t ch) noexcept {
  // Code points 0x80 to 0x9F must go through the table: U+0081 is found there as byte 0x81, while
  // U+0080 is absent and gives -1.
  if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) return static_cast<int>(ch);
  for (int i = 0; i < 32; ++i) {
    if (kHigh[i] == ch) return 0x80 + i;
  }
  return -1;
}

// Splits the code point into groups of six bits from the low end; the lead byte holds the rest and
// tells the length. U+00E9 becomes C3 A9 and U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | ((cp >> 18) & 0x07)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool NextUtf8Char(std::string_view text, size_t& pos, char32_t& ch) noexcept {
  const auto b = static_cast<uint8_t>(text[pos]);
  char32_t cp = 0;
  // Stays 0 for a byte that cannot start a character, such as a continuation byte 0x80 to 0xBF,
  // which makes the check below fail.
  size_t length = 0;
  if (b < 0x80) {
    cp = b;
    length = 1;
  } else if ((b & 0xE0) == 0xC0) {
    cp = b & 0x1F;
    length = 2;
  } else if ((b & 0xF0) == 0xE0) {
    cp = b & 0x0F;
    length = 3;
  } else if ((b & 0xF8) == 0xF0) {
    cp = b & 0x07;
    length = 4;
  }
  // Rejects a character cut off by the end of the text before its continuation bytes are read.
  bool valid = length > 0 && length <= text.size() - pos;
  for (size_t k = 1; valid && k < length; ++k) {
    const auto cont = static_cast<uint8_t>(text[pos + k]);
    valid = (cont & 0xC0) == 0x80;
    cp = (cp << 6) | (cont & 0x3F);
  }
  // Overlong forms, UTF-16 surrogates and values beyond U+10FFFF are not UTF-8: accepting them
  // would let one character hide behind another spelling (an overlong "/" is C0 AF).
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  valid = valid && cp >= kSmallest[length] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
  if (!valid) {
    // Only one byte is skipped, so a valid character right after a broken lead byte is still
    // found; `ch` keeps its old value.
    ++pos;
    return false;
  }
  ch = cp;
  pos += length;
  return true;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) AppendUtf8(out, Cp1252CharOf(static_cast<unsigned char>(c)));
  return out;
}

std::string Utf8OrCp1252(std::string_view bytes) {
  char32_t ch = 0;
  for (size_t pos = 0; pos < bytes.size();) {
    // One malformed byte makes the whole text Windows-1252, including parts already decoded. A
    // lone E9 becomes é, while C3 A9 is kept as it is.
    if (!NextUtf8Char(bytes, pos, ch)) return Cp1252ToUtf8(bytes);
  }
  return std::string(bytes);
}

std::string Utf8ToCp1252(std::string_view text, char replacement) {
  std::string out;
  // Enough for the whole result: each step consumes at least one byte and adds exactly one.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    if (!NextUtf8Char(text, i, cp)) {
      // Written once per malformed byte, so a cut sequence E2 82 gives two replacements.
      out.push_back(replacement);
      continue;
    }
    const int mapped = Cp1252ByteOf(cp);
    out.push_back(mapped < 0 ? replacement : static_cast<char>(mapped));
  }
  return out;
}

} // namespace common
