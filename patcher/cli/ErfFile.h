#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

namespace kestrun::cli {

// Lists an archive held in `bytes`: a first line "# MOD V1.0, N resources", then one line per
// resource in key order: ResRef, type (its extension, or its number when unknown) and size in
// bytes, tab-separated, ResRefs through DisplayText. Raises what the handler raises.
void DumpErfBytes(std::string_view bytes, const std::string& sourceName, std::ostream& out);
// Loads `in` and saves it unchanged as `out`; raises what the handler raises.
void RoundtripErfFile(const std::filesystem::path& in, const std::filesystem::path& out);

} // namespace kestrun::cli
