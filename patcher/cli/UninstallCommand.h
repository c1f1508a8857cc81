#pragma once

#include "common/cli/CommandLineConventions.h"
#include "patcher/cli/CommandContext.h"
#include "patcher/engine/InstallJournal.h"

#include <optional>
#include <ostream>
#include <string>

namespace CLI {
class App;
}

namespace kestrun::cli {

// The options of `kestrun-cli uninstall` and `kestrun-cli status`.
struct TJournalOptions {
  std::string ProgramFolder;             // empty: the default program folder
  std::optional<std::string> GameFolder; // instead of the game folder each run recorded
  bool Force = false;                    // uninstall: put back also what changed since the install
  common::TOutputChoice Output;          // --log-format, --color and --quiet
  bool OutputIsTerminal = false;
};

// Puts back what the journal's runs in `scope` changed and prints a line for each file, then a summary,
// in the output form the options choose.
// Returns the exit status as for install: 0 all put back, 1 warnings (files put back over later changes),
// 2 conflicts or files that could not be put back, 3 a journal that cannot be read, 5 another run works
// in the program folder or a game folder.
int RunUndo(const TJournalOptions& options, TUndoScope scope, std::ostream& out, std::ostream& err);

// Registers `uninstall`.
void RegisterUninstallCommand(CLI::App& app, CommandContext& context);

} // namespace kestrun::cli
