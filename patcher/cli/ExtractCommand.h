#pragma once

#include "patcher/cli/CommandContext.h"

#include <filesystem>
#include <ostream>

namespace CLI {
class App;
}

namespace kestrun::cli {

// `extract ARCHIVE FOLDER`: writes each resource of the archive as FOLDER/resref.ext (an unknown
// type as its number), creating FOLDER, each file by atomic replacement, and prints
// "Extracted N resources to FOLDER". A resource whose name is not a plain file name is skipped
// with a line on `err`. Returns 0; 3 with the message on `err` when the archive cannot be read, a
// file cannot be written or a resource was skipped.
int ExtractCommand(const std::filesystem::path& archive, const std::filesystem::path& folder, std::ostream& out,
                   std::ostream& err);

// Adds the `extract` subcommand to `app`; running it stores ExtractCommand's status in `context`.
void RegisterExtractCommand(CLI::App& app, CommandContext& context);

} // namespace kestrun::cli
