#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace kestrun::cli {

// Prints the plain text of a rich-text document (a mod description, a saved log, a report).
// Every input gives a text.
void DumpRtfBytes(std::string_view bytes, const std::string& sourceName, std::ostream& out);

} // namespace kestrun::cli
