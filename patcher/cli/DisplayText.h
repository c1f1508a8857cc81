#pragma once

#include <string>
#include <string_view>

namespace kestrun::cli {

// A game text (Windows-1252 bytes) as one line of UTF-8: backslash, tab, line feed and carriage
// return become \\, \t, \n, \r, other control bytes \xNN, so a dump keeps one record per line and
// tab-separated columns stay intact.
std::string DisplayText(std::string_view bytes);

} // namespace kestrun::cli
