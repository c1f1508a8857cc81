#pragma once

#include <filesystem>
#include <ostream>

namespace kestrun::cli {

// Loads and prints a GFF file, one value field per line led by its instruction-file path; raises
// what the handler raises.
void DumpGffFile(const std::filesystem::path& file, std::ostream& out);
// Loads `in` and saves it unchanged as `out`; raises what the handler raises.
void RoundtripGffFile(const std::filesystem::path& in, const std::filesystem::path& out);

} // namespace kestrun::cli
