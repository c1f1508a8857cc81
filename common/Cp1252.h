#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace common {

// Game texts are 8-bit Windows-1252 bytes and stay bytes everywhere in the data; these two convert
// only for display and for text typed by the user.

// Every byte becomes its character; the five bytes the code page leaves unassigned map to the
// control characters of the same number.
std::string Cp1252ToUtf8(std::string_view bytes);
// Text as it is shown: UTF-8 stays as it is, any other byte string is read as Windows-1252 (game
// data and instruction files hold code-page bytes, host paths and messages UTF-8).
std::string Utf8OrCp1252(std::string_view bytes);
// Characters the code page cannot hold become `replacement`; malformed UTF-8 bytes too.
std::string Utf8ToCp1252(std::string_view text, char replacement = '?');

// The character one code-page byte stands for (same mapping as Cp1252ToUtf8).
char32_t Cp1252CharOf(unsigned char byte) noexcept;
// The code-page byte that holds `ch`, or -1 when the code page has none.
int Cp1252ByteOf(char32_t ch) noexcept;

// Decodes the UTF-8 character at `pos` into `ch` and moves `pos` past it. A malformed byte (also the
// first byte of an overlong form, a surrogate or a value beyond U+10FFFF) gives false and moves
// `pos` by one byte, so a loop over any input ends. `pos` must be below the size.
bool NextUtf8Char(std::string_view text, size_t& pos, char32_t& ch) noexcept;
// Appends the UTF-8 form of `ch`.
void AppendUtf8(std::string& out, char32_t ch);

} // namespace common
