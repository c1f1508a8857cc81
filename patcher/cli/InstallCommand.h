#pragma once

#include "common/cli/CommandLineConventions.h"
#include "patcher/app/StartAction.h"
#include "patcher/cli/CommandContext.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace kestrun::cli {

// The options of `kestrun-cli install [options] [MOD [DESCRIPTION.rtf]]`.
struct TInstallOptions {
  std::string ProgramFolder;             // empty: the default program folder given to RunInstall
  std::optional<std::string> GameFolder; // the answer to the game-folder picker
  std::vector<std::string> Picks;        // "NAME=PATH": the answer to the open-file dialog for NAME
  bool Yes = false;                      // answer Yes to the confirmation question
  common::TOutputChoice Output;          // --log-format, --color and --quiet
  std::string ScriptCompiler;            // the command that compiles scripts (TScriptCompilerSetting); empty: none
  std::vector<std::string> Files;        // the instruction file and the description, as the window takes them
  // A data folder of any name holding the instruction file (empty: the program folder's "kestrundata").
  std::string DataFolder;
  std::optional<std::string> Option; // the install option (namespaces.ini) to install
  bool ListOptions = false;          // print the install options instead of installing
  // Run against the game folder without changing anything, then print the changes a run would make.
  bool DryRun = false;
  // Where the game folder is looked for when the instruction file asks (empty: this user's Steam folders,
  // and $WINEPREFIX, else ~/.wine).
  std::vector<std::string> SteamFolders;
  std::string WinePrefix;
  // The file that remembers the game folder chosen last for each game; empty: none is remembered or offered.
  // The command sets it when a player sits at the terminal, so that a script's run never hangs on what an
  // earlier run chose.
  std::string GameFoldersFile;
  bool Reinstall = false; // a mod the journal shows as installed is uninstalled, then installed again
  bool Recover = false;   // put back what an interrupted run changed, and install nothing
};

// The terminal the command runs on. Questions are asked on it only when it is interactive.
struct TTerminal {
  bool OutputIsTerminal = false;
  bool Interactive = false;
  std::istream* In = nullptr;
};

// Exit statuses of `install` (64 is a command line that does not parse, kExitUsage).
inline constexpr int kInstallDone = 0;
inline constexpr int kInstallWarnings = 1;
inline constexpr int kInstallErrors = 2;
inline constexpr int kInstallFailed = 3;
inline constexpr int kInstallNotStarted = 4;
inline constexpr int kInstallRefused = 5;
inline constexpr int kInstallLogNotSaved = 6;
inline constexpr int kInstallAlreadyInstalled = 7;
inline constexpr int kInstallInterrupted = 8;

// The "Exit status:" part of the help.
std::string InstallExitStatusFooter();

// The exit status of a start action that returned: 4 not started, 5 refused (another run works in
// the program folder or the game folder), 7 already installed (reinstall not asked for), 8 the last
// run was interrupted (recovery not asked for), 3 failed, else 2 with errors, 1 with warnings only, 6
// when all changes were applied but the log could not be saved, 0 when all changes were applied.
int InstallExitStatus(const TStartResult& result);

// Runs the patch engine exactly as the window's start button does: the same settings, question,
// log lines (printed to `out` as they are written, in the plain form or as JSON lines, ending in a
// summary) and files. Why a run did not start, was refused or failed, and a log that could not be
// saved, are printed to `err` as well. An `out` that cannot be written (a reader that went away) does
// not stop the run: once it is over, `err` says so, and the exit status stays the run's. Returns the
// exit status.
// Without --program-folder the program folder is `defaultProgramFolder`. A mod with install options needs
// --option (or the instruction file named); an option that does not exist, or none chosen, is bad usage (64)
// with the list of options on `err`. --list-options prints them (exit 0). With --dry-run nothing is
// changed or saved (DryRunClick) and the changes a run would make are printed after the log; the exit
// status is the one the run would have.
int RunInstall(const TInstallOptions& options, const std::string& defaultProgramFolder, std::ostream& out,
               std::ostream& err, const TTerminal& terminal);

// Adds the `install` subcommand to `app`; running it stores RunInstall's status in `context`. The
// terminal is the process's own when `context` writes to standard output.
void RegisterInstallCommand(CLI::App& app, CommandContext& context);

} // namespace kestrun::cli
