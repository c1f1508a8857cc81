// What the commands print, by the output options: colour, --quiet, JSON lines.

#include "patcher/cli/InstallCommand.h"

#include "common/RtfReader.h"
#include "tests/patcher_cli/InstallCommandTest.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace installtest;

// Asks for the colour outright with --color always, then looks for one line of each level whose
// escape stands before the level tag.
TEST_F(InstallCommandTest, TheLogIsColouredByLevelOnlyWhenAsked) {
  MakeMod(InstallerMod("ConfirmMessage=N/A\n"));
  const CliRun run = Cli({"install", "--program-folder", Prog(), "--game-folder", Game(), "--color", "always"});
  EXPECT_EQ(run.status, 0);
  bool sawStatus = false, sawDebug = false;
  // rfind with position 0 can match only at the start of a line, so an escape further in does not
  // count. The flags gather over all lines because other levels may print between these two.
  for (const std::string& line : run.out) {
    sawStatus = sawStatus || line.rfind("\x1b[1;32m [STATUS] \t", 0) == 0;
    sawDebug = sawDebug || line.rfind("\x1b[34m [Debug] \t", 0) == 0;
  }
  EXPECT_TRUE(sawStatus);
  EXPECT_TRUE(sawDebug);
  // The colour belongs to the printed lines alone; the log saved by the same run must stay plain
  // text.
  const common::StyledDocument saved = common::ReadRtf(tmp.Read("prog/installlog.rtf"));
  ASSERT_FALSE(saved.paragraphs.empty());
  EXPECT_EQ(saved.paragraphs[0].PlainText().find('\x1b'), std::string::npos) << "the saved log has no escapes";
}

TEST_F(InstallCommandTest, QuietPrintsOnlyTheSummaryAndJsonEndsInOne) {
  // Table0 names no file, which gives the warning that the status of 1 and the counts below rest
  // on.
  MakeMod(InstallerMod("ConfirmMessage=N/A\n") + "[2DAList]\nTable0=\n"); // one warning
  // --reinstall: each run takes the one before out first.
  const std::vector<std::string> install = {"install", "--program-folder", Prog(), "--game-folder",
                                            Game(),    "--reinstall"};
  std::vector<std::string> args = install;
  args.emplace_back("--quiet");
  CliRun run = Cli(args);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, (std::vector<std::string>{
                         " [STATUS - WARNING] \tDone. Changes have been applied, but 1 warnings were encountered."}));

  // args still holds --quiet here, so even the JSON form prints a single line.
  args.emplace_back("--log-format=json");
  run = Cli(args);
  const std::string summary =
      "{\"level\":\"summary\",\"message\":\"Done. Changes have been applied, but 1 warnings "
      "were encountered.\",\"outcome\":\"finished\",\"log\":\"" +
      Prog() + "/installlog.rtf\",\"errors\":0,\"warnings\":1,\"exitStatus\":1}";
  EXPECT_EQ(run.out, (std::vector<std::string>{summary}));

  // Starting again from install drops --quiet: the log lines come back, and the summary must still
  // be the last one and read the same.
  args = install;
  args.emplace_back("--log-format=json");
  run = Cli(args);
  ASSERT_FALSE(run.out.empty());
  EXPECT_EQ(run.out.back(), summary);
  const std::string warning = "{\"level\":\"warning\",\"message\":\"No  file was specified! Skipping it...\"}";
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), warning), 1);
  // A reader can tell the kind of each line from its first key.
  for (const std::string& line : run.out) EXPECT_EQ(line.rfind("{\"level\":\"", 0), 0u) << line;
}

TEST_F(InstallCommandTest, NoColorAndADumbTerminalTurnColourOffOnATerminal) {
  MakeMod(InstallerMod("ConfirmMessage=N/A\n"));
  kestrun::cli::TInstallOptions options;
  options.GameFolder = Game();
  options.ProgramFolder = Prog();
  options.Reinstall = true; // each run takes the one before out first
  // The output goes to a string stream, so the test states that it is a terminal and leaves the
  // colour option at its default.
  const kestrun::cli::TTerminal terminal{.OutputIsTerminal = true};
  const struct {
    const char* name;
    const char* variable;
    const char* value;
    bool colour;
  } cases[] = {
      {"a terminal", nullptr, nullptr, true},
      {"NO_COLOR", "NO_COLOR", "1", false},
      {"TERM=dumb", "TERM", "dumb", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // NO_COLOR is cleared and TERM set for each case, so the environment the tests run in cannot
    // decide the result. The case's own variable is set after them and, being declared last, is
    // undone first.
    const testsupport::ScopedEnvironment unsetColour("NO_COLOR", nullptr);
    const testsupport::ScopedEnvironment term("TERM", "xterm");
    std::optional<testsupport::ScopedEnvironment> set;
    if (c.variable != nullptr) set.emplace(c.variable, c.value);
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(kestrun::cli::RunInstall(options, Prog(), out, err, terminal), 0) << err.str();
    EXPECT_EQ(out.str().find('\x1b') != std::string::npos, c.colour);
  }
}

TEST_F(InstallCommandTest, UninstallPrintsJsonLinesEndingInItsSummary) {
  MakeMod(InstallerMod("ConfirmMessage=N/A\n"));
  ASSERT_EQ(Cli({"install", "--program-folder", Prog(), "--game-folder", Game()}).status, 0);
  const CliRun run = Cli({"uninstall", "--program-folder", Prog(), "--game-folder", Game(), "--log-format", "json"});
  EXPECT_EQ(run.status, 0) << run.err;
  // Stops the test here when a line is lacking, as both are indexed below: one for the restored
  // file, then the summary.
  ASSERT_EQ(run.out.size(), 2u);
  // The parts are searched one by one, so the order of the keys is left open.
  for (const char* part : {R"("level":"info")", R"("message":"Restored dialog.tlk as it was before the mod.")",
                           R"("file":"dialog.tlk")"}) {
    EXPECT_NE(run.out[0].find(part), std::string::npos) << part << "\n" << run.out[0];
  }
  for (const char* part : {R"("level":"summary")", R"("restored":1)", R"("conflicts":0)", R"("exitStatus":0)"}) {
    EXPECT_NE(run.out[1].find(part), std::string::npos) << part << "\n" << run.out[1];
  }
  EXPECT_EQ(TextsOf(Game() + "/dialog.tlk"), (std::vector<std::string>{"Old line", "Another"}));
}

} // namespace
