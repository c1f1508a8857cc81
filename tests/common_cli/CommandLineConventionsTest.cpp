/*
 * Tests the conventions laid over CLI11: when output is coloured, how a wrong command line is
 * reported, and how help is laid out. Parse sets up a small program with the subcommands run and
 * list and collects the status and the text of both streams. An empty status means the command
 * line was accepted, 0 that help was shown, and 64 that the usage was wrong.
 */
#include "common/cli/CommandLineConventions.h"

#include <CLI/CLI.hpp>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(CommandLineConventions, ColourIsOffUnderAutoWhenTheEnvironmentAsks) {
  // Under auto, colour needs a terminal, an unset or empty NO_COLOR and a TERM other than dumb.
  // The choices always and never settle it whatever the other two inputs say.
  const struct {
    const char* name;
    std::string choice;
    bool terminal;
    common::TColourEnvironment environment;
    bool colour;
  } cases[] = {
      {"auto on a terminal", "auto", true, {}, true},
      {"auto without a terminal", "auto", false, {}, false},
      {"NO_COLOR set", "auto", true, {.NoColor = "1"}, false},
      {"NO_COLOR set to anything", "auto", true, {.NoColor = "no"}, false},
      {"NO_COLOR empty", "auto", true, {.NoColor = ""}, true},
      {"TERM=dumb", "auto", true, {.Term = "dumb"}, false},
      {"another TERM", "auto", true, {.Term = "xterm-256color"}, true},
      {"always beats NO_COLOR", "always", false, {.NoColor = "1", .Term = "dumb"}, true},
      {"never", "never", true, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(common::ColourWanted(c.choice, c.terminal, c.environment), c.colour);
  }
}

struct Parsed {
  std::optional<int> status;
  std::string out;
  std::string err;
  // Set by the callback of run, so a test can tell a refused command line from one that was
  // carried out.
  bool ran = false;
};

Parsed Parse(const std::vector<std::string>& args) {
  CLI::App app("A program.", "prog");
  common::UseHelpLayout(app);
  // Makes an empty command line an error, which the last check of the next test expects as status
  // 64.
  app.require_subcommand(1);
  Parsed parsed;
  CLI::App* run = app.add_subcommand("run", "Run.");
  std::vector<std::string> files;
  run->add_option("FILES", files, "Up to two files")->expected(0, 2);
  // The callback holds a reference to a local, which works because it runs inside
  // ParseCommandLine, before parsed is returned.
  run->callback([&parsed] { parsed.ran = true; });
  app.add_subcommand("list", "List.");
  std::ostringstream out;
  std::ostringstream err;
  parsed.status = common::ParseCommandLine(app, args, out, err);
  parsed.out = out.str();
  parsed.err = err.str();
  return parsed;
}

TEST(CommandLineConventions, AnUnknownSubcommandIsNamedWithThoseThereAre) {
  const Parsed unknown = Parse({"rnu", "a"});
  EXPECT_EQ(unknown.status, 64);
  EXPECT_EQ(unknown.err,
            "Unknown subcommand \"rnu\"; the subcommands are run, list.\nRun with --help for more information.\n");
  EXPECT_FALSE(unknown.ran);

  const Parsed known = Parse({"run", "a", "b"});
  EXPECT_EQ(known.status, std::nullopt);
  EXPECT_TRUE(known.ran);
  EXPECT_EQ(Parse({}).status, 64);
}

TEST(CommandLineConventions, UsageLinesShowNoValueCount) {
  const Parsed help = Parse({"run", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: prog run [OPTIONS] [FILES...]\n"), std::string::npos) << help.out;
  // CLI11's default usage line marks a positional that takes several values with a count ending in
  // "x)"; the layout shows three dots in its place.
  EXPECT_EQ(help.out.find("x)"), std::string::npos) << help.out;
}

TEST(CommandLineConventions, TheExitStatusFooterAlignsItsTexts) {
  // Codes are padded to the widest one and followed by two spaces, so 0 has three spaces after it
  // and 64 has two. The text ends without a newline.
  EXPECT_EQ(common::ExitStatusFooter({{0, "done"}, {3, "failed"}, {64, "bad usage"}}),
            "Exit status:\n  0   done\n  3   failed\n  64  bad usage");
}

} // namespace
