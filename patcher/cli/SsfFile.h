#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

namespace kestrun::cli {

// Prints a sound set held in `bytes`: a first line "# SSF V1.1, N entries", then one line per entry
// of its table: the slot number, the slot's name ("(slot N)" beyond the game's slots) and the StrRef
// ("none" when unset), tab-separated. Raises what the handler raises.
void DumpSsfBytes(std::string_view bytes, const std::string& sourceName, std::ostream& out);
// Loads `in` and saves it unchanged as `out`; raises what the handler raises.
void RoundtripSsfFile(const std::filesystem::path& in, const std::filesystem::path& out);

} // namespace kestrun::cli
