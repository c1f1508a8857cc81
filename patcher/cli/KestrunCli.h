#pragma once

#include "common/cli/CommandLineConventions.h"

#include <ostream>
#include <string>
#include <vector>

namespace kestrun::cli {

// Exit status of a command line that does not parse (unknown subcommand, missing argument).
inline constexpr int kExitUsage = common::kExitUsage;
// Exit status of a command whose file could not be read or written.
inline constexpr int kExitFailure = 3;

// Without --program-folder: the mod beside the executable or in the working folder, else the working
// folder, never the folder an installed kestrun-cli lies in.
std::string DefaultProgramFolder();

// The "Exit status:" part of the help of the subcommands that read and write files (dump, roundtrip,
// extract).
std::string FileCommandExitStatusFooter();

// Runs kestrun-cli with `args` (without the program name). Help and version go to `out`; usage
// errors go to `err` with status 64 (an unknown subcommand named); otherwise the subcommand's own
// status.
int RunKestrunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The program folder without --program-folder: the mod beside the executable or in the working
// folder, else the working folder, never the folder an installed kestrun-cli lies in.
std::string DefaultProgramFolder();

} // namespace kestrun::cli
