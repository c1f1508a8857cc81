#pragma once

#include "patcher/formats/UTLKFile.h"

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

namespace kestrun::cli {

// Prints a talk table: a first line "# TLK V3.0, language L, N entries", then one line per entry:
// its StrRef, then tab-separated flags=0xXXXXXXXX, sound=, volume=, pitch=, length= (shortest
// float), size= and, last, text= (texts through DisplayText).
void DumpTlk(TTLKFileHandler& table, std::ostream& out);
// Loads and prints a talk table held in `bytes`; raises what the handler raises.
void DumpTlkBytes(std::string_view bytes, const std::string& sourceName, std::ostream& out);
// Loads `in` and saves it unchanged as `out`; raises what the handler raises.
void RoundtripTlkFile(const std::filesystem::path& in, const std::filesystem::path& out);

} // namespace kestrun::cli
