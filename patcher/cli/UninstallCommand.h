#pragma once

#include "patcher/cli/ModArgument.h"
#include "common/GameLookup.h"
#include "common/cli/CommandLineConventions.h"
#include "patcher/cli/CommandContext.h"
#include "patcher/engine/InstallJournal.h"

#include <optional>
#include <variant>
#include <ostream>
#include <string>

namespace CLI {
class App;
}

namespace kestrun::cli {

// The options of `kestrun-cli uninstall` and `kestrun-cli status`.
struct TJournalOptions {
  std::string ProgramFolder;             // empty: the default program folder
  std::optional<std::string> GameFolder; // the game folder that holds the record; else the one looked up
  std::string DataFolder;                // as for install: empty for the program folder's "kestrundata"
  std::optional<std::string> Option;     // the install option that was installed
  std::string InstructionFile;           // as for install: empty for "changes.ini"
  // Where the game folder is looked for when the instruction file asks (empty: this user's places).
  std::optional<common::TGameLookupPlaces> LookupPlaces;
  bool Force = false;           // uninstall: put back also what changed since the install
  common::TOutputChoice Output; // --log-format, --color and --quiet
  bool OutputIsTerminal = false;
};

// Puts back what the journal's runs in `scope` changed and prints a line for each file, then a summary,
// in the output form the options choose.
// Returns the exit status as for install: 0 all put back, 1 warnings (files put back over later changes),
// 2 conflicts or files that could not be put back, 3 a journal that cannot be read, 5 another run works
// in the program folder or a game folder.
int RunUndo(const TJournalOptions& options, TUndoScope scope, std::ostream& out, std::ostream& err);

// The mod's record the options name: in the game folder given with --game-folder, else in the one the
// lookup finds when the instruction file asks for it (as install does), never in a folder a file names.
// Nothing, after a line on `err` and with `status` set, when there is no such game folder.
std::optional<TJournalPlace> ChosenRecord(const TJournalOptions& options, std::ostream& err, int& status);

// Adds the options that name the mod and its game folder (shared by uninstall and status).
// Opens the mod that MOD (held in options.InstructionFile), --program-folder and --data-folder name, as
// install does (OpenCommandLineMod), and sets the options' folders and instruction file to it. Returns the
// mod, whose scratch folder must outlive the run, or the exit status after telling `err` why there is none.
std::variant<TCommandLineMod, int> OpenRecordedMod(TJournalOptions& options, const std::string& command,
                                                   std::ostream& err);

void AddRecordOptions(CLI::App& command, TJournalOptions& options, std::string& gameFolder, std::string& option,
                      std::string& instructionFile);

// Registers `uninstall`.
void RegisterUninstallCommand(CLI::App& app, CommandContext& context);

} // namespace kestrun::cli
