#pragma once

#include "patcher/cli/CommandContext.h"

#include <ostream>
#include <string>

namespace CLI {
class App;
}

namespace kestrun::cli {

// `dump FILE`: prints the file as text, its kind told by its signature; `dump ARCHIVE:NAME.EXT`
// prints the resource of that name and type inside an archive the same way. Returns 0, or 3 with
// the reader's message on `err` when the file or resource cannot be read.
int DumpCommand(const std::string& argument, std::ostream& out, std::ostream& err);

// Adds the `dump` subcommand to `app`; running it stores DumpCommand's status in `context`.
void RegisterDumpCommand(CLI::App& app, CommandContext& context);

} // namespace kestrun::cli
