#pragma once

#include "patcher/cli/CommandContext.h"
#include "patcher/cli/UninstallCommand.h"

#include <ostream>

namespace CLI {
class App;
}

namespace kestrun::cli {

// Prints what the journal says the mod changed and how each file is now. 0, or 3 for a journal that
// cannot be read.
int RunStatus(const TJournalOptions& options, std::ostream& out, std::ostream& err);

// Registers `status`.
void RegisterStatusCommand(CLI::App& app, CommandContext& context);

} // namespace kestrun::cli
