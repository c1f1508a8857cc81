/*
 * Turns a program's arguments into a run subcommand or an exit status, and the output flags into
 * the settings a log is printed with. ParseCommandLine looks for an unknown subcommand itself
 * before CLI11 sees the arguments, then folds CLI11's failures into one status. AddOutputOptions
 * binds the flags to a TOutputChoice that parsing fills, so the choice must outlive the parse.
 * ResolveOutputOptions belongs after it, as in a subcommand's callback; earlier it would see the
 * defaults.
 */
#include "common/cli/CommandLineConventions.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace common {

namespace {

class TUsageFormatter : public CLI::Formatter {
public:
  // CLI11 writes a positional of a few values with its count ("FILES(0x)"), which reads as noise:
  // several values show as "NAME...", as for a list of any length.
  std::string make_option_usage(const CLI::Option* opt) const override {
    // A required list shows as "FILES...", an optional one as "[FILES...]".
    std::string usage = make_option_name(opt, true);
    if (opt->get_expected_max() > 1) usage += "...";
    return opt->get_required() ? usage : "[" + usage + "]";
  }
};

// Keeps unset (nullopt) apart from set but empty, a difference that ColourWanted's NO_COLOR test
// handles explicitly.
std::optional<std::string> Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// The first argument that is no option, when it names no subcommand of `app`.
std::optional<std::string> UnknownSubcommand(const CLI::App& app, const std::vector<std::string>& args) {
  // The empty test comes first because front() needs a character; an empty argument thus counts as
  // a word and is reported as unknown.
  const auto first =
      std::find_if(args.begin(), args.end(), [](const std::string& arg) { return arg.empty() || arg.front() != '-'; });
  // With options alone, such as "--help", the decision is left to CLI11.
  if (first == args.end()) return std::nullopt;
  // The filter matters: without one CLI11 returns the subcommands already parsed, and before the
  // parse there are none.
  const std::vector<const CLI::App*> known = app.get_subcommands([](const CLI::App*) { return true; });
  const bool named =
      std::any_of(known.begin(), known.end(), [&](const CLI::App* sub) { return sub->check_name(*first); });
  return named ? std::nullopt : std::optional<std::string>(*first);
}

std::string SubcommandList(const CLI::App& app) {
  std::string list;
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    list += (list.empty() ? "" : ", ") + sub->get_name();
  }
  return list;
}

} // namespace

void UseHelpLayout(CLI::App& app) { app.formatter(std::make_shared<TUsageFormatter>()); }

std::string ExitStatusFooter(const std::vector<std::pair<int, std::string>>& statuses) {
  size_t width = 0;
  for (const auto& [status, text] : statuses) width = std::max(width, std::to_string(status).size());
  std::string footer = "Exit status:";
  for (const auto& [status, text] : statuses) {
    // With statuses 0 and 64 the width is 2, so "0" is followed by 2 - 1 + 2 = 3 spaces and "64"
    // by 2.
    const std::string number = std::to_string(status);
    footer += "\n  " + number + std::string(width - number.size() + 2, ' ') + text;
  }
  return footer;
}

std::optional<int> ParseCommandLine(CLI::App& app, const std::vector<std::string>& args, std::ostream& out,
                                    std::ostream& err) {
  if (const std::optional<std::string> unknown = UnknownSubcommand(app, args)) {
    err << "Unknown subcommand \"" << *unknown << "\"; the subcommands are " << SubcommandList(app)
        << ".\nRun with --help for more information.\n";
    return kExitUsage;
  }
  std::vector<std::string> reversed(args.rbegin(), args.rend()); // CLI11 takes the arguments last first
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& failure) {
    // Help and version also arrive as exceptions, with status 0. CLI11's own error codes are
    // replaced by kExitUsage. Callbacks run inside parse, so a CLI::ParseError thrown by one ends
    // here too, while other exceptions pass through to the caller.
    const int status = app.exit(failure, out, err);
    return status == 0 ? 0 : kExitUsage;
  }
  return std::nullopt;
}

TColourEnvironment TColourEnvironment::OfProcess() { return {Variable("NO_COLOR"), Variable("TERM")}; }

bool ColourWanted(std::string_view choice, bool outputIsTerminal, const TColourEnvironment& environment) {
  // The explicit choice is tested before the environment, so "always" colours even with NO_COLOR
  // set or into a pipe.
  if (choice == "always") return true;
  if (choice != "auto") return false;
  if (environment.NoColor && !environment.NoColor->empty()) return false;
  if (environment.Term && *environment.Term == "dumb") return false;
  return outputIsTerminal;
}

void AddOutputOptions(CLI::App& command, TOutputChoice& choice) {
  command
      .add_option("--log-format", choice.LogFormat,
                  "How the log is printed: human (the default) or json, one JSON object per line")
      ->check(CLI::IsMember({"human", "json"}));
  command
      .add_option("--color", choice.Color,
                  "Colour the printed lines by level: auto (on a terminal, unless NO_COLOR is set or TERM is "
                  "dumb), always or never")
      ->check(CLI::IsMember({"auto", "always", "never"}));
  command.add_flag("--quiet", choice.Quiet, "Print only the closing summary");
}

TOutputOptions ResolveOutputOptions(const TOutputChoice& choice, bool outputIsTerminal,
                                    const TColourEnvironment& environment) {
  TOutputOptions options;
  options.Format = choice.LogFormat == "json" ? TLogFormat::Json : TLogFormat::Human;
  // JSON lines stay uncoloured even with "always", since escape sequences would break them for a
  // parser.
  options.Colour = options.Format == TLogFormat::Human && ColourWanted(choice.Color, outputIsTerminal, environment);
  options.Quiet = choice.Quiet;
  return options;
}

} // namespace common
