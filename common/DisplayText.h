#pragma once

#include <string>
#include <string_view>

namespace common {

// A game text (Windows-1252 bytes) as one line of UTF-8: backslash, tab, line feed and carriage
// return become \\, \t, \n, \r, other control bytes \xNN, so a dump keeps one record per line and
// tab-separated columns stay intact.
// A field path's backslashes are its separators: shown with Backslashes::Kept they read as an
// instruction file writes them.
enum class Backslashes { Escaped, Kept };
std::string DisplayText(std::string_view bytes, Backslashes backslashes = Backslashes::Escaped);

// Bytes as pairs of lower-case hexadecimal digits separated by blanks ("0a ff").
std::string HexText(std::string_view bytes);

} // namespace common
