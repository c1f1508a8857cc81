#pragma once

#include <filesystem>
#include <ostream>

namespace kestrun::cli {

// Prints the plain text of a rich-text document (a mod description, a saved log, a report).
// Raises common::EFileOpenError when the file cannot be read.
void DumpRtfFile(const std::filesystem::path& file, std::ostream& out);

} // namespace kestrun::cli
