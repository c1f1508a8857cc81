#include "patcher/cli/InstallCommand.h"

#include "common/RtfReader.h"
#include "patcher/cli/KestrunCli.h"
#include "patcher/engine/UProgressLog.h"
#include "patcher/formats/UTLKFile.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TlkBuilder.h"
#include "tests/support/SavedTables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using testsupport::TlkBuilder;

struct CliRun {
  int status = -1;
  std::vector<std::string> out; // the printed lines
  std::string err;
};

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Quoted(const std::string& arg) {
  std::string q = "'";
  for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

using testsupport::TextsOf;

// The colour a printed (plain-form) log line's level gives it in the rich log.
common::Rgb ColourOfPlainLine(const std::string& line) {
  const struct {
    const char* prefix;
    common::Rgb colour;
  } prefixes[] = {
      {" [Debug] \t", kestrun::kDebugColor},          {" [Error] \t", kestrun::kErrorColor},
      {" [Warning] \t", kestrun::kWarningColor},      {" [Install] \t", kestrun::kInstallColor},
      {" [STATUS] \t", kestrun::kStatusColor},        {" [STATUS - WARNING] \t", kestrun::kWarningColor},
      {" [STATUS - ERROR] \t", kestrun::kErrorColor},
  };
  for (const auto& p : prefixes) {
    if (line.rfind(p.prefix, 0) == 0) return p.colour;
  }
  ADD_FAILURE() << "not a log line: " << line;
  return {};
}

bool IsLogLine(const std::string& line) { return line.rfind(" [", 0) == 0; }

// A mod in "prog/kestrundata" and a game in "game", built fresh for each test; the binary is run on
// them as a script or a mod manager would.
class InstallCommandTest : public testsupport::TempFolderTest {
protected:
  std::string Prog() const { return tmp.Text() + "prog"; }
  std::string Game() const { return tmp.Text() + "game"; }

  void MakeMod(const std::string& ini) const {
    tmp.Write("prog/kestrundata/changes.ini", ini);
    tmp.Write("prog/kestrundata/info.rtf", "{\\rtf1 A small mod.}");
    tmp.Write("prog/kestrundata/append.tlk", TlkBuilder().Add("Brand new line").Add("Old line").Build());
    tmp.Write("game/dialog.tlk", OriginalTable());
  }
  static std::string OriginalTable() { return TlkBuilder().Add("Old line").Add("Another").Build(); }

  CliRun Cli(const std::vector<std::string>& args) const {
    std::string command = Quoted(KESTRUN_CLI_PATH);
    for (const std::string& arg : args) command += " " + Quoted(arg);
    const std::string outFile = tmp.Text() + "stdout.txt";
    const std::string errFile = tmp.Text() + "stderr.txt";
    command += " < /dev/null > " + Quoted(outFile) + " 2> " + Quoted(errFile);
    const int raw = std::system(command.c_str());
    CliRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = LinesOf(tmp.Read("stdout.txt"));
    run.err = tmp.Read("stderr.txt");
    return run;
  }

  static std::vector<std::string> LogLines(const CliRun& run) {
    std::vector<std::string> lines;
    for (const std::string& line : run.out) {
      if (IsLogLine(line)) lines.push_back(line);
    }
    return lines;
  }
};

// An installer-mode mod with two strings; `settings` adds to its [Settings].
std::string InstallerMod(const std::string& settings = "") {
  return "[Settings]\nFileExists=1\nInstallerMode=1\nLogLevel=4\n" + settings + "[TLKList]\nStrRef1=0\nStrRef2=1\n";
}

TEST_F(InstallCommandTest, InstallsAModAndSavesTheTableTheBackupAndTheRichLog) {
  MakeMod(InstallerMod());
  const CliRun run = Cli({"install", "--program-folder", Prog(), "--game-folder", Game(), "--yes"});

  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  ASSERT_GE(run.out.size(), 4u);
  EXPECT_EQ(run.out[0], "Confirm: This will start patching the necessary game files. Do you want to do this? Yes");
  EXPECT_EQ(run.out[1].rfind(" [STATUS] \tInstallation started ", 0), 0u);
  EXPECT_EQ(run.out[4], "Please select the folder where your game is installed. " + Game());
  const std::vector<std::string> log = LogLines(run);
  ASSERT_GE(log.size(), 5u);
  const std::vector<std::string> expectedTail = {
      " [Debug] \tAppending new entry to dialog.tlk, new StrRef is 2",
      " [Debug] \tIdentical string for append StrRef 1 found in dialog.tlk StrRef 0, reusing it instead.",
      " [Install] \tSaving unaltered backup copy of dialog.tlk file in " + Prog() + "/backup/",
      " [Install] \tdialog.tlk file updated with 1 new entries, 1 entries already existed.",
      " [STATUS] \tDone. All changes have been applied.",
  };
  EXPECT_EQ(std::vector<std::string>(log.end() - 5, log.end()), expectedTail);
  EXPECT_EQ(run.out[run.out.size() - 2],
            "Information: The Installer is finished. Please check the progress log to ensure no errors or warnings "
            "occured.");
  EXPECT_EQ(run.out.back(), "Log saved to " + Prog() + "/installlog.rtf");

  EXPECT_EQ(TextsOf(Game() + "/dialog.tlk"), (std::vector<std::string>{"Old line", "Another", "Brand new line"}));
  EXPECT_EQ(tmp.Read("prog/backup/dialog.tlk"), OriginalTable());

  // The saved log shows every printed line in its level's colour.
  const common::StyledDocument saved = common::ReadRtf(tmp.Read("prog/installlog.rtf"));
  ASSERT_EQ(saved.paragraphs.size(), log.size());
  for (size_t i = 0; i < log.size(); ++i) {
    SCOPED_TRACE(log[i]);
    const std::string message = log[i].substr(log[i].find('\t') + 1);
    const std::string shown = saved.paragraphs[i].PlainText();
    EXPECT_EQ(shown.substr(shown.size() - message.size()), message);
    ASSERT_FALSE(saved.paragraphs[i].runs.empty());
    EXPECT_EQ(saved.paragraphs[i].runs[0].style.colour, ColourOfPlainLine(log[i]));
  }
}

TEST_F(InstallCommandTest, APlainTextLogIsSavedAsThePrintedLines) {
  MakeMod(InstallerMod("PlaintextLog=1\nConfirmMessage=N/A\n"));
  const CliRun run = Cli({"install", "--program-folder", Prog(), "--game-folder", Game(), "--color", "never"});
  EXPECT_EQ(run.status, 0);
  std::string printed;
  for (const std::string& line : LogLines(run)) printed += line + "\n";
  EXPECT_EQ(tmp.Read("prog/installlog.txt"), printed);
  EXPECT_FALSE(tmp.Exists("prog/installlog.rtf"));
}

TEST_F(InstallCommandTest, PatcherModeChangesTheFilesNamedByPick) {
  MakeMod("[Settings]\nFileExists=1\nConfirmMessage=N/A\n[TLKList]\nStrRef1=0\n");
  const std::string picked = tmp.Write("elsewhere/Dialog.tlk", OriginalTable()).string();
  const CliRun run = Cli({"install", "--program-folder", Prog(), "--pick", "dialog.tlk=" + picked});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(TextsOf(picked), (std::vector<std::string>{"Old line", "Another", "Brand new line"}));
  EXPECT_EQ(TextsOf(Game() + "/dialog.tlk").size(), 2u) << "the game folder is not touched";
  EXPECT_EQ(run.out.back(), "Log saved to " + Prog() + "/installlog.rtf");
}

TEST_F(InstallCommandTest, ARunEndedByAFailureExitsWithThreeAndStillSavesTheLog) {
  MakeMod(InstallerMod());
  const CliRun run = Cli({"install", "--program-folder", Prog(), "--yes"}); // no game folder given
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(LogLines(run).back(), " [Error] \tError! Invalid game folder specified! (GEN-6)");
  EXPECT_EQ(run.out[run.out.size() - 2], "Warning: An error occured! Error! Invalid game folder specified! (GEN-6)");
  const common::StyledDocument saved = common::ReadRtf(tmp.Read("prog/installlog.rtf"));
  ASSERT_FALSE(saved.paragraphs.empty());
  EXPECT_EQ(saved.paragraphs.back().PlainText(), " \xE2\x80\xA2 Error: Error! Invalid game folder specified! (GEN-6)");
  EXPECT_EQ(tmp.Read("game/dialog.tlk"), OriginalTable());
}

TEST_F(InstallCommandTest, AnUnlistedFailureIsPrintedToStandardErrorWithStatusThree) {
  MakeMod("[Settings]\nFileExists=1\nConfirmMessage=N/A\nPlaintextLog=1\n[TLKList]\nStrRef1=99999999999\n");
  const CliRun run = Cli({"install", "--program-folder", Prog()});
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err, "'99999999999' is not a valid integer value\n");
  EXPECT_TRUE(tmp.Exists("prog/installlog.txt"));
}

TEST_F(InstallCommandTest, TheExitStatusCountsErrorsAndWarningsThatLogLevelHides) {
  const struct {
    std::string lists;
    int status;
  } cases[] = {
      {"[GFFList]\n1=../hero.utc\n", 2},   // an error: a file name that is not plain
      {"[GFFList]\n1=nosection.utc\n", 1}, // a warning: no section for the file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lists);
    MakeMod("[Settings]\nFileExists=1\nInstallerMode=1\nConfirmMessage=N/A\nLogLevel=0\n" + c.lists);
    const CliRun run = Cli({"install", "--program-folder", Prog(), "--game-folder", Game()});
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_TRUE(LogLines(run).empty());
    EXPECT_FALSE(tmp.Exists("prog/installlog.rtf"));
  }
}

TEST_F(InstallCommandTest, ARunThatDoesNotStartExitsWithFour) {
  MakeMod(InstallerMod());
  CliRun run = Cli({"install", "--program-folder", Prog(), "--game-folder", Game()}); // no terminal to ask
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.out.at(0),
            "Confirm: This will start patching the necessary game files. Do you want to do this? No "
            "(no terminal to ask; --yes answers Yes)");
  EXPECT_FALSE(tmp.Exists("prog/installlog.rtf"));
  EXPECT_EQ(tmp.Read("game/dialog.tlk"), OriginalTable());

  run = Cli({"install", "--program-folder", Prog(), "--yes", "other.ini"});
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.out.at(0), "Warning: WARNING! Cannot locate the INI file \"other.ini\" with work instructions!");

  tmp.Write("prog/kestrundata/changes.ini", "[Settings]\nInstallerMode=1\n");
  run = Cli({"install", "--program-folder", Prog(), "--yes"});
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.out.at(0),
            "Warning: Unable to load the changes.ini file! Make sure the \"kestrundata\" folder is "
            "located in the same folder as this application.");
}

TEST_F(InstallCommandTest, BadUsageExitsWithSixtyFour) {
  MakeMod(InstallerMod());
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"install", "--program-folder", Prog(), "--color", "sometimes"},
           {"install", "--program-folder", Prog(), "--pick", "no-equals-sign"},
           {"install", "--program-folder", Prog(), "a.ini", "b.rtf", "c"},
       }) {
    const CliRun run = Cli(args);
    EXPECT_EQ(run.status, 64) << args.back();
    EXPECT_FALSE(run.err.empty());
  }
  EXPECT_EQ(tmp.Read("game/dialog.tlk"), OriginalTable());
}

TEST_F(InstallCommandTest, TheLogIsColouredByLevelOnlyWhenAsked) {
  MakeMod(InstallerMod("ConfirmMessage=N/A\n"));
  const CliRun run = Cli({"install", "--program-folder", Prog(), "--game-folder", Game(), "--color", "always"});
  EXPECT_EQ(run.status, 0);
  bool sawStatus = false, sawDebug = false;
  for (const std::string& line : run.out) {
    sawStatus = sawStatus || line.rfind("\x1b[1;32m [STATUS] \t", 0) == 0;
    sawDebug = sawDebug || line.rfind("\x1b[34m [Debug] \t", 0) == 0;
  }
  EXPECT_TRUE(sawStatus);
  EXPECT_TRUE(sawDebug);
  const common::StyledDocument saved = common::ReadRtf(tmp.Read("prog/installlog.rtf"));
  ASSERT_FALSE(saved.paragraphs.empty());
  EXPECT_EQ(saved.paragraphs[0].PlainText().find('\x1b'), std::string::npos) << "the saved log has no escapes";
}

TEST(InstallExitStatus, FollowsTheOutcomeAndTheCounts) {
  using kestrun::TStartOutcome;
  const struct {
    TStartOutcome outcome;
    int warnings;
    int errors;
    int status;
  } cases[] = {
      {TStartOutcome::Finished, 0, 0, 0}, {TStartOutcome::Finished, 2, 0, 1}, {TStartOutcome::Finished, 0, 1, 2},
      {TStartOutcome::Finished, 3, 1, 2}, {TStartOutcome::Failed, 0, 1, 3},   {TStartOutcome::NotStarted, 0, 0, 4},
  };
  for (const auto& c : cases) {
    kestrun::TStartResult result;
    result.Outcome = c.outcome;
    result.WarningCount = c.warnings;
    result.ErrorCount = c.errors;
    EXPECT_EQ(kestrun::cli::InstallExitStatus(result), c.status);
  }
}

} // namespace
