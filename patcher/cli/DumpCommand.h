#pragma once

#include "patcher/cli/CommandContext.h"

#include <filesystem>
#include <ostream>

namespace CLI {
class App;
}

namespace kestrun::cli {

// `dump FILE`: prints the file as text, its kind told by its signature. Returns 0, or 3 with the
// reader's message on `err` when the file cannot be read.
int DumpCommand(const std::filesystem::path& file, std::ostream& out, std::ostream& err);

// Adds the `dump` subcommand to `app`; running it stores DumpCommand's status in `context`.
void RegisterDumpCommand(CLI::App& app, CommandContext& context);

} // namespace kestrun::cli
