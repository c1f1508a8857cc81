#pragma once

#include "common/cli/CommandLineConventions.h"
#include "patcher/cli/CommandContext.h"

#include <optional>
#include <ostream>
#include <string>

namespace CLI {
class App;
}

namespace kestrun::cli {

// The options of `kestrun-cli check [options] [MOD]`.
struct TCheckOptions {
  std::string ProgramFolder;                  // empty: the default program folder given to RunCheck
  std::string DataFolder;                     // empty: the program folder's "kestrundata"
  std::optional<std::string> InstructionFile; // a name inside the data folder; none: as `install` finds it
  common::TOutputChoice Output;
};

// Exit statuses of `check` (64 is a command line that does not parse).
inline constexpr int kCheckClean = 0;
inline constexpr int kCheckWarnings = 1;
inline constexpr int kCheckErrors = 2;

// The "Exit status:" part of the help.
std::string CheckExitStatusFooter();

// Checks the instruction file and the data folder that `install` would use with the same options,
// without a game and without changing anything: one line per finding, naming the instruction file,
// the section and the key (CheckInstructions), then a summary with the counts. A mod with install
// options whose instruction file is not named has each option's instruction file checked. A missing
// instruction file is an error. Returns 0 with no finding, 1 with warnings only, 2 with errors.
int RunCheck(const TCheckOptions& options, const std::string& defaultProgramFolder, std::ostream& out,
             std::ostream& err, bool outputIsTerminal);

// Adds the `check` subcommand to `app`; running it stores RunCheck's status in `context`.
void RegisterCheckCommand(CLI::App& app, CommandContext& context);

} // namespace kestrun::cli
