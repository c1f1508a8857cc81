#pragma once

#include <string>
#include <string_view>

namespace common {

// Game texts are 8-bit Windows-1252 bytes and stay bytes everywhere in the data; these two convert
// only for display and for text typed by the user.

// Every byte becomes its character; the five bytes the code page leaves unassigned map to the
// control characters of the same number.
std::string Cp1252ToUtf8(std::string_view bytes);
// Characters the code page cannot hold become `replacement`; malformed UTF-8 bytes too.
std::string Utf8ToCp1252(std::string_view text, char replacement = '?');

} // namespace common
