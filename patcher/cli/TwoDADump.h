#pragma once

#include "patcher/twoda/U2DAEdit.h"

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

namespace kestrun::cli {

// Prints a loaded table as a tab-separated grid: the first line is an empty corner cell followed by
// the column labels; each further line is a row label followed by the row's cells ("****" for a
// blank). Labels and cells go through DisplayText.
void DumpTwoDA(const T2DAHandler& table, std::ostream& out);
// Loads and prints a table held in `bytes`, named `sourceName` in messages; raises what the handler
// raises.
void DumpTwoDABytes(std::string_view bytes, const std::string& sourceName, std::ostream& out);
// Loads `in` and saves it unchanged as `out`; raises what the handler raises.
void RoundtripTwoDAFile(const std::filesystem::path& in, const std::filesystem::path& out);

} // namespace kestrun::cli
