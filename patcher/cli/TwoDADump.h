#pragma once

#include "patcher/twoda/U2DAEdit.h"

#include <filesystem>
#include <ostream>

namespace kestrun::cli {

// Prints a loaded table as a tab-separated grid: the first line is an empty corner cell followed by
// the column labels; each further line is a row label followed by the row's cells ("****" for a
// blank). Labels and cells go through DisplayText.
void DumpTwoDA(const T2DAHandler& table, std::ostream& out);
// Loads and prints `file`; raises what the handler raises.
void DumpTwoDAFile(const std::filesystem::path& file, std::ostream& out);
// Loads `in` and saves it unchanged as `out`; raises what the handler raises.
void RoundtripTwoDAFile(const std::filesystem::path& in, const std::filesystem::path& out);

} // namespace kestrun::cli
