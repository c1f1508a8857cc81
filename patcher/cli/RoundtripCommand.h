#pragma once

#include "patcher/cli/CommandContext.h"

#include <filesystem>
#include <ostream>

namespace CLI {
class App;
}

namespace kestrun::cli {

// `roundtrip IN OUT`: loads IN with its format handler and saves it unchanged as OUT. Returns 0, or
// 3 with the handler's message on `err` (OUT is then not written).
int RoundtripCommand(const std::filesystem::path& in, const std::filesystem::path& outFile, std::ostream& out,
                     std::ostream& err);

// Adds the `roundtrip` subcommand to `app`; running it stores RoundtripCommand's status in `context`.
void RegisterRoundtripCommand(CLI::App& app, CommandContext& context);

} // namespace kestrun::cli
