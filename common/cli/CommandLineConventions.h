#pragma once

#include "common/cli/LogSink.h"

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace CLI {
class App;
}

namespace common {

// The conventions both command-line programs keep, in one place.

// Exit status of a command line that does not parse (unknown subcommand, missing argument).
inline constexpr int kExitUsage = 64;

// Gives `app` the help layout both programs print: a positional that takes several values shows as
// "NAME..." in the usage line, never with a count. Call before adding subcommands, which take it over.
void UseHelpLayout(CLI::App& app);

// The help footer that lists the exit statuses: "Exit status:" and one line per status, its text
// aligned after the widest number.
std::string ExitStatusFooter(const std::vector<std::pair<int, std::string>>& statuses);

// Parses `args` (without the program name) into `app`, which requires a subcommand. Help and version
// go to `out` (status 0); a command line that does not parse goes to `err` (status 64), an unknown
// subcommand named with the list of those there are. Nothing when the command line parsed: the
// subcommand's callback has run.
std::optional<int> ParseCommandLine(CLI::App& app, const std::vector<std::string>& args, std::ostream& out,
                                    std::ostream& err);

// What the environment says about colour: NO_COLOR and TERM as set, or unset.
struct TColourEnvironment {
  std::optional<std::string> NoColor = std::nullopt;
  std::optional<std::string> Term = std::nullopt;
  static TColourEnvironment OfProcess();
};

// "always": colour; "never": none; "auto": colour on a terminal, unless NO_COLOR is set to anything
// but the empty text or TERM is "dumb".
bool ColourWanted(std::string_view choice, bool outputIsTerminal, const TColourEnvironment& environment);

// The output options as written on the command line.
struct TOutputChoice {
  std::string LogFormat = "human"; // human or json
  std::string Color = "auto";      // auto, always or never
  bool Quiet = false;
};
// Adds --log-format, --color and --quiet to a subcommand.
void AddOutputOptions(CLI::App& command, TOutputChoice& choice);
// The options the choice means where the output is (or is not) a terminal.
TOutputOptions ResolveOutputOptions(const TOutputChoice& choice, bool outputIsTerminal,
                                    const TColourEnvironment& environment = TColourEnvironment::OfProcess());

} // namespace common
