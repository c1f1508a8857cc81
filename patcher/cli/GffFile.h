#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

namespace kestrun::cli {

// Loads and prints a GFF file held in `bytes`, one value field per line led by its instruction-file
// path; raises what the handler raises, also for a damaged index anywhere in the tree.
void DumpGffBytes(std::string_view bytes, const std::string& sourceName, std::ostream& out);
// Loads `in` and saves it unchanged as `out`; raises what the handler raises, also for a damaged
// index anywhere in the tree (as the dump does).
void RoundtripGffFile(const std::filesystem::path& in, const std::filesystem::path& out);

} // namespace kestrun::cli
