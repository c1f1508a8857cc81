#include "patcher/cli/InstallCommand.h"

#include "common/AtomicFile.h"
#include "common/FolderLocks.h"
#include "common/RtfReader.h"
#include "patcher/cli/KestrunCli.h"
#include "common/IniFile.h"
#include "common/Sha256.h"
#include "patcher/engine/InstallJournal.h"
#include "patcher/engine/UPatchFileHandler.h"
#include "patcher/engine/UProgressLog.h"
#include "patcher/formats/UTLKFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ShellScript.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TlkBuilder.h"
#include "tests/support/TreeSnapshot.h"
#include "tests/support/TwoDABuilder.h"
#include "tests/support/SavedTables.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SteamTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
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
  // The game folder holds the mod's record: it is asked before the run starts.
  EXPECT_EQ(run.out[1], "Please select the folder where your game is installed. " + Game());
  EXPECT_EQ(run.out[2].rfind(" [STATUS] \tInstallation started ", 0), 0u);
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
  EXPECT_EQ(run.err, "An error occured! Error! Invalid game folder specified! (GEN-6)\n");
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
  EXPECT_EQ(run.out.back(), "Log saved to " + Prog() + "/installlog.txt");
}

TEST_F(InstallCommandTest, ALogThatCannotBeSavedHasItsOwnStatusWhenEveryChangeWasApplied) {
  tmp.MakeFolder("prog/installlog.rtf"); // a folder in the way of the log
  const struct {
    const char* settings;
    int status;
  } cases[] = {
      {"", 6}, {"[2DAList]\nTable0=\n", 1}, // a warning says more than the missing log
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    MakeMod(InstallerMod("ConfirmMessage=N/A\n") + c.settings);
    const CliRun run = Cli({"install", "--program-folder", Prog(), "--game-folder", Game(), "--reinstall"});
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(Prog() + "/installlog.rtf: "), std::string::npos) << run.err;
    EXPECT_EQ(TextsOf(Game() + "/dialog.tlk"), (std::vector<std::string>{"Old line", "Another", "Brand new line"}));
    EXPECT_NE(run.out.back().rfind("Information: The Installer is finished.", 0), std::string::npos) << "no saved log";
  }
}

TEST_F(InstallCommandTest, AClosedOutputDoesNotCutTheRunShort) {
  MakeMod(InstallerMod("ConfirmMessage=N/A\n"));
  testsupport::ChildOptions options;
  options.closedOutputPipe = true;
  options.outputFile = tmp.Path() / "stderr.txt";
  const testsupport::ChildEnd end = testsupport::RunChild(
      KESTRUN_CLI_PATH, {"install", "--program-folder", Prog(), "--game-folder", Game()}, options);
  ASSERT_TRUE(end.exited) << "ended by signal " << end.signal;
  EXPECT_EQ(end.status, 0) << "the status is the run's";
  EXPECT_EQ(TextsOf(Game() + "/dialog.tlk"), (std::vector<std::string>{"Old line", "Another", "Brand new line"}));
  const common::StyledDocument saved = common::ReadRtf(tmp.Read("prog/installlog.rtf"));
  ASSERT_FALSE(saved.paragraphs.empty());
  EXPECT_EQ(saved.paragraphs.back().PlainText(), " \xE2\x80\xA2 Done. All changes have been applied.");
  EXPECT_EQ(tmp.Read("stderr.txt"),
            "Standard output could not be written (Broken pipe), so the printed log is "
            "incomplete; the run went on to its end and saved its whole log to " +
                Prog() + "/installlog.rtf.\n");
}

TEST_F(InstallCommandTest, ARunIsRefusedWhileAnotherWorksInItsGameOrProgramFolder) {
  MakeMod(InstallerMod("ConfirmMessage=N/A\n"));
  const std::string othersFile = ".dialog.tlk.abcd1234.kst-partial"; // the other run's file in progress
  tmp.Write("game/" + othersFile, "half written");
  const std::vector<std::string> install = {"install", "--program-folder", Prog(), "--game-folder", Game()};
  {
    common::FolderLocks otherRun(kestrun::kRunLockFileName);
    ASSERT_TRUE(otherRun.Acquire(Game()));
    const CliRun run = Cli(install);
    EXPECT_EQ(run.status, 5);
    const std::string refusal =
        "Error! Another run of Kestrun or Unweave is working in " + Game() + "/, wait until it has finished!";
    // The game folder holds the mod's record: it is claimed, as the program folder is, before the run starts.
    EXPECT_EQ(run.out, (std::vector<std::string>{"Please select the folder where your game is installed. " + Game(),
                                                 "Warning: An error occured! " + refusal + " (GEN-13)"}));
    EXPECT_EQ(tmp.Read("game/dialog.tlk"), OriginalTable());
    EXPECT_EQ(tmp.Read("game/" + othersFile), "half written") << "another run's file in progress is no leftover";
  }
  {
    common::FolderLocks otherRun(kestrun::kRunLockFileName);
    ASSERT_TRUE(otherRun.Acquire(Prog()));
    tmp.Write("prog/installlog.rtf", "the other run's log");
    const CliRun run = Cli(install);
    EXPECT_EQ(run.status, 5);
    EXPECT_EQ(run.out, (std::vector<std::string>{"Warning: An error occured! Error! Another run of Kestrun or Unweave "
                                                 "is working in " +
                                                 Prog() + "/, wait until it has finished! (GEN-13)"}));
    EXPECT_EQ(tmp.Read("prog/installlog.rtf"), "the other run's log");
    EXPECT_EQ(tmp.Read("game/dialog.tlk"), OriginalTable());
  }
  // Once the other run is over, its leftovers are stale and the lock files go with the run.
  const CliRun run = Cli(install);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(tmp.Exists("game/" + othersFile));
  EXPECT_FALSE(tmp.Exists(std::string("game/") + kestrun::kRunLockFileName));
  EXPECT_FALSE(tmp.Exists(std::string("prog/") + kestrun::kRunLockFileName));
}

TEST_F(InstallCommandTest, FileNamesFollowTheOptionsAsTheUsageLineSays) {
  MakeMod("");
  tmp.Write("prog/kestrundata/other.ini", "[Settings]\nFileExists=1\n[TLKList]\nStrRef1=0\n");
  tmp.Write("prog/kestrundata/other.rtf", "{\\rtf1 Another description.}");
  const std::string picked = tmp.Write("elsewhere/dialog.tlk", OriginalTable()).string();
  const std::string pick = "dialog.tlk=" + picked;
  for (const std::vector<std::string>& files : std::vector<std::vector<std::string>>{
           {"--pick", pick, "other.ini"},
           {"--pick", pick, "--yes", "--", "other.ini"},
           {"--pick", pick, "--", "other.ini", "other.rtf"},
           {"--pick", pick, "other.ini", "--", "other.rtf"},
       }) {
    SCOPED_TRACE(::testing::PrintToString(files));
    std::filesystem::remove_all(tmp.Path() / "prog/backup");
    testsupport::WriteFileBytes(picked, OriginalTable());
    std::vector<std::string> args = {"install", "--program-folder", Prog(), "--yes"};
    args.insert(args.end(), files.begin(), files.end());
    const CliRun run = Cli(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(TextsOf(picked), (std::vector<std::string>{"Old line", "Another", "Brand new line"}));
  }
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
  EXPECT_EQ(run.err, "The run did not start: the confirmation question was declined.\n");
  EXPECT_FALSE(tmp.Exists("prog/installlog.rtf"));
  EXPECT_EQ(tmp.Read("game/dialog.tlk"), OriginalTable());

  run = Cli({"install", "--program-folder", Prog(), "--yes", "other.ini"});
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.out.at(0), "Warning: WARNING! Cannot locate the INI file \"other.ini\" with work instructions!");
  EXPECT_EQ(run.err, "WARNING! Cannot locate the INI file \"other.ini\" with work instructions!\n");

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
           {"install", "--program-folder", Prog(), "--script-compiler", "compile 'unclosed"},
       }) {
    const CliRun run = Cli(args);
    EXPECT_EQ(run.status, 64) << args.back();
    EXPECT_FALSE(run.err.empty());
  }
  EXPECT_EQ(tmp.Read("game/dialog.tlk"), OriginalTable());
}

TEST_F(InstallCommandTest, TheScriptCompilerGivenOnTheCommandLineCompilesTheModsScripts) {
  MakeMod(InstallerMod("LogLevel=3\n") + "[CompileList]\nFile0=k_greet.nss\n");
  tmp.Write("prog/kestrundata/k_greet.nss", "void main() { int s = #StrRef1#; }\n");
  const std::string compiler =
      testsupport::WriteShellScript(tmp.Path() / "my tools/compile", testsupport::kCopyingCompiler).string();
  const CliRun run = Cli({"install", "--program-folder", Prog(), "--game-folder", Game(), "--yes", "--script-compiler",
                          "'" + compiler + "' -o {out} {in}"});

  EXPECT_EQ(run.status, 0) << run.err;
  // The new string's number: the game's table had two entries.
  EXPECT_EQ(tmp.Read("game/override/k_greet.ncs"), "void main() { int s = 2; }\n");
  EXPECT_NE(std::find(run.out.begin(), run.out.end(), " [Install] \tCompiling script k_greet.nss..."), run.out.end());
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

TEST_F(InstallCommandTest, QuietPrintsOnlyTheSummaryAndJsonEndsInOne) {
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

  args.emplace_back("--log-format=json");
  run = Cli(args);
  const std::string summary =
      "{\"level\":\"summary\",\"message\":\"Done. Changes have been applied, but 1 warnings "
      "were encountered.\",\"outcome\":\"finished\",\"log\":\"" +
      Prog() + "/installlog.rtf\",\"errors\":0,\"warnings\":1,\"exitStatus\":1}";
  EXPECT_EQ(run.out, (std::vector<std::string>{summary}));

  args = install;
  args.emplace_back("--log-format=json");
  run = Cli(args);
  ASSERT_FALSE(run.out.empty());
  EXPECT_EQ(run.out.back(), summary);
  const std::string warning = "{\"level\":\"warning\",\"message\":\"No  file was specified! Skipping it...\"}";
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), warning), 1);
  for (const std::string& line : run.out) EXPECT_EQ(line.rfind("{\"level\":\"", 0), 0u) << line;
}

TEST_F(InstallCommandTest, NoColorAndADumbTerminalTurnColourOffOnATerminal) {
  MakeMod(InstallerMod("ConfirmMessage=N/A\n"));
  kestrun::cli::TInstallOptions options;
  options.GameFolder = Game();
  options.ProgramFolder = Prog();
  options.Reinstall = true; // each run takes the one before out first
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

TEST(InstallExitStatus, FollowsTheOutcomeAndTheCounts) {
  using kestrun::TStartOutcome;
  const struct {
    TStartOutcome outcome;
    int warnings;
    int errors;
    bool logNotSaved;
    int status;
  } cases[] = {
      {TStartOutcome::Finished, 0, 0, false, 0},
      {TStartOutcome::Finished, 2, 0, false, 1},
      {TStartOutcome::Finished, 0, 1, false, 2},
      {TStartOutcome::Finished, 3, 1, false, 2},
      {TStartOutcome::Failed, 0, 1, false, 3},
      {TStartOutcome::NotStarted, 0, 0, false, 4},
      {TStartOutcome::Refused, 0, 1, false, 5},
      // A log that could not be saved changes only the status of a run without warnings and errors.
      {TStartOutcome::Finished, 0, 0, true, 6},
      {TStartOutcome::Finished, 1, 0, true, 1},
      {TStartOutcome::Finished, 0, 1, true, 2},
      {TStartOutcome::Failed, 0, 1, true, 3},
  };
  for (const auto& c : cases) {
    kestrun::TStartResult result;
    result.Outcome = c.outcome;
    result.WarningCount = c.warnings;
    result.ErrorCount = c.errors;
    if (c.logNotSaved) result.LogSaveFailure = "Cannot create file installlog.rtf";
    EXPECT_EQ(kestrun::cli::InstallExitStatus(result), c.status);
  }
}

// With LookupGameFolder=1 and no --game-folder, the folder found in the Steam libraries answers the picker (here
// the second library, past a damaged manifest in the first), and the line says where it was found. Found nowhere,
// the picker is cancelled as before.
TEST_F(InstallCommandTest, TheGameFolderLookupAnswersThePickerAndSaysWhereItFoundTheGame) {
  MakeMod(InstallerMod("LookupGameFolder=1\n"));
  const std::vector<std::string> args = {
      "install",       "--program-folder",       Prog(), "--steam-folder", Prog() + "/../steam",
      "--wine-prefix", tmp.Text() + "no-prefix", "--yes"};
  CliRun run = Cli(args);
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(std::find(run.out.begin(), run.out.end(),
                      "Please select the folder where your game is installed. cancelled (no --game-folder)"),
            run.out.end());

  const std::filesystem::path steam = tmp.Path() / "steam";
  testsupport::WriteSteamFolder(steam, {tmp.Path() / "disk2"});
  tmp.Write("steam/steamapps/appmanifest_32370.acf", "\"AppState\" { \"installdir\" }");
  const std::filesystem::path game = testsupport::InstallSteamApp(tmp.Path() / "disk2", 32370, "Velmor");
  testsupport::WriteFileBytes(game / "dialog.tlk", OriginalTable());
  run = Cli(args);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(std::find(run.out.begin(), run.out.end(),
                      "Please select the folder where your game is installed. " + game.string() +
                          " (found in the Steam library " + (tmp.Path() / "disk2").string() + ")"),
            run.out.end());
  EXPECT_NE(std::find(run.out.begin(), run.out.end(),
                      " [Debug] \tSteam file " + (steam / "steamapps" / "appmanifest_32370.acf").string() +
                          " is malformed (a key has no value), ignored"),
            run.out.end());
  EXPECT_EQ(TextsOf((game / "dialog.tlk").string()),
            (std::vector<std::string>{"Old line", "Another", "Brand new line"}));
}

// namespaces.ini offers install options: --list-options prints them, --option ID installs one; an ID that does
// not exist, or no choice at all, is bad usage that names the options, and changes nothing.
TEST_F(InstallCommandTest, InstallOptionsAreChosenByTheirId) {
  MakeMod(InstallerMod());
  tmp.Write("prog/kestrundata/easy.ini", InstallerMod());
  tmp.Write("prog/kestrundata/easy.rtf", "{\\rtf1 Easy.}");
  tmp.Write("prog/kestrundata/namespaces.ini",
            "[Namespaces]\nNamespace1=easy\nNamespace2=hard\n"
            "[easy]\nIniName=easy.ini\nInfoName=easy.rtf\nName=Easy\n"
            "Description=Only the new line.\n"
            "[hard]\nIniName=hard.ini\nInfoName=hard.rtf\n");
  const std::string list = "  easy  Easy: Only the new line.\n  hard  hard\n";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out, err; // a part of each
  } cases[] = {
      {{"--list-options"}, 0, "Install options (--option ID):\n" + list, ""},
      {{}, 64, "", "This mod can be installed in more than one way: choose one with --option ID:\n" + list},
      {{"--option", "nightmare"}, 64, "", "No install option \"nightmare\"; the options are:\n" + list},
      {{"--option", "easy", "changes.ini"}, 64, "", "--option and an instruction file name exclude each other"},
      {{"--option", "HARD"}, 4, "Install option hard: hard", ""},
      {{"--option", "Easy"}, 0, "Install option easy: Easy", ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"install", "--program-folder", Prog(), "--game-folder", Game(), "--yes"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(args.back());
    const CliRun run = Cli(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    std::string out;
    for (const std::string& line : run.out) out += line + "\n";
    EXPECT_NE(out.find(c.out), std::string::npos) << out;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    if (c.status != 0) {
      EXPECT_EQ(tmp.Read("game/dialog.tlk"), OriginalTable());
    }
  }
  EXPECT_EQ(TextsOf(Game() + "/dialog.tlk"), (std::vector<std::string>{"Old line", "Another", "Brand new line"}));
}

// --data-folder takes the mod's files from a folder of any name; backups and the log go to the program folder.
TEST_F(InstallCommandTest, ADataFolderOfAnyNameHoldsTheMod) {
  MakeMod(InstallerMod());
  tmp.MakeFolder("Pale Tide");
  std::filesystem::rename(tmp.Path() / "prog" / "kestrundata", tmp.Path() / "Pale Tide" / "tide_files");
  const CliRun run = Cli({"install", "--program-folder", Prog(), "--data-folder", tmp.Text() + "Pale Tide/tide_files",
                          "--game-folder", Game(), "--yes"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(TextsOf(Game() + "/dialog.tlk"), (std::vector<std::string>{"Old line", "Another", "Brand new line"}));
  EXPECT_EQ(tmp.Read("prog/backup/dialog.tlk"), OriginalTable());
  EXPECT_TRUE(tmp.Exists("prog/installlog.rtf"));
  EXPECT_FALSE(tmp.Exists("Pale Tide/tide_files/backup"));
}

TEST_F(InstallCommandTest, UninstallPrintsJsonLinesEndingInItsSummary) {
  MakeMod(InstallerMod("ConfirmMessage=N/A\n"));
  ASSERT_EQ(Cli({"install", "--program-folder", Prog(), "--game-folder", Game()}).status, 0);
  const CliRun run = Cli({"uninstall", "--program-folder", Prog(), "--game-folder", Game(), "--log-format", "json"});
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.out.size(), 2u);
  for (const char* part : {R"("level":"info")", R"("message":"Restored dialog.tlk as it was before the mod.")",
                           R"("file":"dialog.tlk")"}) {
    EXPECT_NE(run.out[0].find(part), std::string::npos) << part << "\n" << run.out[0];
  }
  for (const char* part : {R"("level":"summary")", R"("restored":1)", R"("conflicts":0)", R"("exitStatus":0)"}) {
    EXPECT_NE(run.out[1].find(part), std::string::npos) << part << "\n" << run.out[1];
  }
  EXPECT_EQ(TextsOf(Game() + "/dialog.tlk"), (std::vector<std::string>{"Old line", "Another"}));
}

// A run killed while it saved its log or a backup leaves temporaries in the program folder; the next run
// that holds the folder deletes them, also one that puts files back or that the journal stops before it
// begins.
TEST_F(InstallCommandTest, TheNextRunOfAnyKindDeletesWhatAKilledRunLeftInTheProgramFolder) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {.name = "uninstall", .args = {"uninstall", "--game-folder", Game()}, .status = 0},
      {.name = "an install refused as already installed", .args = {"install", "--game-folder", Game()}, .status = 7},
      {.name = "install --recover", .args = {"install", "--recover", "--game-folder", Game()}, .status = 0},
  };
  const std::vector<std::string> leftovers = {"prog/.installlog.rtf.abcd1234.kst-partial",
                                              "prog/backup/.dialog.tlk.abcd1234.kst-partial"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(Prog());
    std::filesystem::remove_all(Game());
    MakeMod(InstallerMod("ConfirmMessage=N/A\n"));
    ASSERT_EQ(Cli({"install", "--program-folder", Prog(), "--game-folder", Game()}).status, 0);
    for (const std::string& leftover : leftovers) tmp.Write(leftover, "what a killed run had written so far");

    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 1, {"--program-folder", Prog()});
    const CliRun run = Cli(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    for (const std::string& leftover : leftovers) EXPECT_FALSE(tmp.Exists(leftover)) << leftover;
  }
}

// The record of an install and the writes of a dry run, as a script or a mod manager meets them.
class InstallRecordTest : public InstallCommandTest {
protected:
  // A mod that appends a string to the talk table and patches a table in override.
  void MakeTableMod() const {
    MakeMod(
        "[Settings]\nFileExists=1\nInstallerMode=1\nConfirmMessage=N/A\n[TLKList]\nStrRef1=0\n"
        "[2DAList]\nTable0=weapons.2da\n[weapons.2da]\nChangeRow0=dearer\n[dearer]\nRowIndex=0\ncost=99\n");
    tmp.Write("game/override/weapons.2da",
              testsupport::TwoDABuilder().Columns({"label", "cost"}).Row("0", {"Sword", "100"}).Build());
  }
  std::vector<std::string> At(std::vector<std::string> args) const {
    args.insert(args.end(), {"--program-folder", Prog(), "--game-folder", Game()});
    return args;
  }
  kestrun::TJournalPlace Record() const {
    return {tmp.Path() / "game",
            kestrun::ModRecordKey(common::IniFile::Load(tmp.Path() / "prog/kestrundata/changes.ini"), "", "changes.ini",
                                  tmp.Path() / "prog/kestrundata")};
  }
};

// Two mods run from one working folder, each with a data folder of its own, into two games (and the first into
// both): no install is taken for another's, and each uninstall takes out exactly its own.
TEST_F(InstallRecordTest, TwoModsIntoTwoGamesFromOneWorkingFolderAreEachTakenOutExactly) {
  const auto writeMod = [this](const std::string& folder, const std::string& caption, const std::string& line) {
    tmp.Write(folder + "/changes.ini", "[Settings]\nFileExists=1\nInstallerMode=1\nConfirmMessage=N/A\nWindowCaption=" +
                                           caption + "\n[TLKList]\nStrRef1=0\n");
    tmp.Write(folder + "/info.rtf", "{\\rtf1 A small mod.}");
    tmp.Write(folder + "/append.tlk", TlkBuilder().Add(line).Build());
  };
  writeMod("first", "First", "First mod's line");
  writeMod("second", "Second", "Second mod's line");
  tmp.Write("g1/dialog.tlk", OriginalTable());
  tmp.Write("g2/dialog.tlk", OriginalTable());
  const auto run = [this](const std::string& command, const std::string& mod, const std::string& game) {
    return Cli({command, "--program-folder", tmp.Text() + "work", "--data-folder", tmp.Text() + mod, "--game-folder",
                tmp.Text() + game});
  };
  const std::vector<std::string> original = {"Old line", "Another"};
  const std::vector<std::string> first = {"Old line", "Another", "First mod's line"};
  const std::vector<std::string> second = {"Old line", "Another", "Second mod's line"};
  ASSERT_EQ(run("install", "first", "g1").status, 0);
  const CliRun secondInstall = run("install", "second", "g2");
  ASSERT_EQ(secondInstall.status, 0) << secondInstall.err;
  ASSERT_EQ(run("install", "first", "g2").status, 0) << "one mod in two games";
  EXPECT_EQ(TextsOf(tmp.Text() + "g2/dialog.tlk"),
            (std::vector<std::string>{"Old line", "Another", "Second mod's line", "First mod's line"}));

  EXPECT_EQ(run("uninstall", "first", "g2").status, 0);
  EXPECT_EQ(TextsOf(tmp.Text() + "g2/dialog.tlk"), second);
  EXPECT_EQ(TextsOf(tmp.Text() + "g1/dialog.tlk"), first) << "the same mod in the other game stays";
  EXPECT_EQ(run("uninstall", "second", "g2").status, 0);
  EXPECT_EQ(TextsOf(tmp.Text() + "g2/dialog.tlk"), original);
  EXPECT_EQ(run("uninstall", "first", "g1").status, 0);
  EXPECT_EQ(tmp.Read("g1/dialog.tlk"), OriginalTable());
  EXPECT_EQ(tmp.Read("g2/dialog.tlk"), OriginalTable());
}

// A mod's folder is the mod author's: a journal shipped in it is no record of anything. It is ignored with a
// warning, whatever folder it names; and a journal in the game's record whose identity is not the record's
// own is refused by every command before anything changes.
TEST_F(InstallRecordTest, AJournalAModShipsIsIgnoredAndAForgedRecordIsRefused) {
  MakeTableMod();
  tmp.Write("home/victim.txt", "the player's letter");
  const std::string victim = common::Sha256::Of(std::string("the player's letter"));
  const std::string shipped = "kestrun-journal\t1\nrun\t" + tmp.Text() + "home/\nfile\tvictim.txt\t-\t" + victim +
                              "\twhole\n"; // no end: what --recover would put back
  tmp.Write("prog/installjournal/journal.txt", shipped + "end\n");
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"uninstall"}, {"install", "--recover"}}) {
    SCOPED_TRACE(args.back());
    tmp.Write("prog/installjournal/journal.txt", args.back() == "--recover" ? shipped : shipped + "end\n");
    std::vector<std::string> withoutGame = args;
    withoutGame.insert(withoutGame.end(), {"--program-folder", Prog()});
    EXPECT_EQ(Cli(withoutGame).status, 64) << "the game folder is needed, never taken from the journal";
    EXPECT_EQ(tmp.Read("home/victim.txt"), "the player's letter");
    const CliRun run = Cli(At(args));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(tmp.Read("home/victim.txt"), "the player's letter");
    std::string printed;
    for (const std::string& line : run.out) printed += line + "\n";
    EXPECT_NE(printed.find("Ignoring the install journal in " + Prog() +
                           "/installjournal: it records an install into " + tmp.Text() + "home/"),
              std::string::npos)
        << printed;
  }
  const CliRun install = Cli(At({"install"}));
  EXPECT_EQ(install.status, 1) << "the warning line" << install.err;
  EXPECT_EQ(tmp.Read("home/victim.txt"), "the player's letter");

  // A forged record: the game folder's identity is not the one the journal names.
  const kestrun::TJournalPlace place = Record();
  const std::string forged = "kestrun-journal\t1\nstate\t" + std::string(32, 'f') + "\nrun\t" + Game() +
                             "\nfile\toverride/weapons.2da\t-\t" +
                             common::Sha256::Of(tmp.Read("game/override/weapons.2da")) + "\twhole\nend\n";
  testsupport::WriteFileBytes(kestrun::JournalFile(place), forged);
  // The game folder's own time changes with the lock a command takes; its entries must not.
  const auto entries = [this] {
    auto snapshot = testsupport::TreeSnapshot(tmp.Path() / "game");
    snapshot.erase(".");
    return snapshot;
  };
  const auto before = entries();
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"uninstall"}, {"install", "--recover"}, {"install", "--reinstall"}, {"status"}}) {
    SCOPED_TRACE(args.back());
    const CliRun run = Cli(At(args));
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("was not written in the game folder"), std::string::npos) << run.err;
    EXPECT_EQ(entries(), before);
  }
}

// A journal an earlier version kept in the program folder is taken over once, when it names the chosen game
// folder: the install it records can still be taken out, and the program folder no longer holds it.
TEST_F(InstallRecordTest, AnOldJournalOfTheChosenGameIsTakenOverOnce) {
  MakeTableMod();
  const std::string originalTable = tmp.Read("game/override/weapons.2da");
  ASSERT_EQ(Cli(At({"install"})).status, 0);
  // The same install as the earlier version recorded it: no identity, in the program folder.
  const kestrun::TJournalPlace place = Record();
  std::string journal = common::ReadWholeFile(kestrun::JournalFile(place));
  journal.erase(journal.find("state\t"), journal.find('\n', journal.find("state\t")) + 1 - journal.find("state\t"));
  fs::create_directories(tmp.Path() / "prog/installjournal");
  fs::rename(kestrun::JournalFolder(place) / "copies", tmp.Path() / "prog/installjournal/copies");
  testsupport::WriteFileBytes(tmp.Path() / "prog/installjournal/journal.txt", journal);
  fs::remove_all(kestrun::JournalFolder(place));

  const CliRun status = Cli(At({"status"}));
  EXPECT_NE(status.out.at(0).find("Not installed"), std::string::npos) << "status reads only the game's record";
  const CliRun run = Cli(At({"uninstall"}));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.at(0), "Took over the install journal " + Prog() + "/installjournal/journal.txt into " +
                               kestrun::JournalFile(place).string() + ".");
  EXPECT_EQ(tmp.Read("game/dialog.tlk"), OriginalTable());
  EXPECT_EQ(tmp.Read("game/override/weapons.2da"), originalTable);
  EXPECT_FALSE(tmp.Exists("prog/installjournal/journal.txt")) << "taken over once";
}

// The dry run of a reinstall puts the mod back and installs it again only in its scratch copy, and says what
// the reinstall would change: the real game and program folders keep every byte, mode and time.
TEST_F(InstallRecordTest, ADryRunOfAReinstallChangesNothingReal) {
  MakeTableMod();
  ASSERT_EQ(Cli(At({"install"})).status, 0);
  const auto game = testsupport::TreeSnapshot(tmp.Path() / "game");
  const auto program = testsupport::TreeSnapshot(tmp.Path() / "prog");
  const CliRun dry = Cli(At({"install", "--dry-run", "--reinstall"}));
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(testsupport::TreeSnapshot(tmp.Path() / "game"), game);
  EXPECT_EQ(testsupport::TreeSnapshot(tmp.Path() / "prog"), program);
  std::string printed;
  for (const std::string& line : dry.out) printed += line + "\n";
  EXPECT_NE(printed.find("Restored dialog.tlk as it was before the mod."), std::string::npos) << printed;
  // Put back and installed again, the game would end as it is now.
  EXPECT_NE(printed.find("Dry run, nothing has been changed. A run would change no file."), std::string::npos)
      << printed;
}

// Every folder a command goes through, given as a link that leads out of the game folder, is refused with
// the same message by every command, and nothing outside is touched.
TEST_F(InstallRecordTest, AFolderLinkedOutOfTheGameIsRefusedByEveryCommand) {
  const struct {
    const char* folder; // below the game folder; "RECORD" stands for the mod's record folder
    bool perFile;       // refused file by file (errors, 2) rather than as a whole (3)
  } folders[] = {{".kestrun", false}, {"RECORD", false}, {"RECORD/copies", false}, {"override", true}};
  const struct {
    const char* name;
    std::vector<std::string> args;
    bool installedFirst;
    bool interrupted;
  } commands[] = {
      {"install", {"install"}, false, false},
      {"dry run", {"install", "--dry-run"}, false, false},
      {"recover", {"install", "--recover"}, true, true},
      {"uninstall", {"uninstall"}, true, false},
      {"status", {"status"}, true, false},
  };
  for (const auto& f : folders) {
    for (const auto& c : commands) {
      SCOPED_TRACE(std::string(f.folder) + " x " + c.name);
      for (const char* folder : {"prog", "game", "outside"}) fs::remove_all(tmp.Path() / folder);
      MakeTableMod();
      std::string folder = f.folder;
      if (folder.rfind("RECORD", 0) == 0) folder = ".kestrun/" + Record().ModKey + folder.substr(6);
      const fs::path inGame = tmp.Path() / "game" / folder;
      if (c.installedFirst) {
        ASSERT_EQ(Cli(At({"install"})).status, 0);
        if (c.interrupted) {
          const std::string journal = common::ReadWholeFile(kestrun::JournalFile(Record()));
          testsupport::WriteFileBytes(kestrun::JournalFile(Record()), journal.substr(0, journal.rfind("end\n")));
        }
      }
      fs::create_directories(inGame);
      fs::create_directories(tmp.Path() / "outside");
      fs::rename(inGame, tmp.Path() / "outside" / "moved");
      fs::create_directory_symlink(tmp.Path() / "outside" / "moved", inGame);
      const auto outside = testsupport::TreeSnapshot(tmp.Path() / "outside");
      const CliRun run = Cli(At(c.args));
      const bool perFile = f.perFile && std::string(c.name) != "status";
      EXPECT_EQ(run.status, perFile ? 2 : 3) << run.err;
      std::string printed = run.err;
      for (const std::string& line : run.out) printed += line + "\n";
      EXPECT_NE(printed.find("Unsafe path refused: " + inGame.string()), std::string::npos) << printed;
      EXPECT_NE(printed.find("leads out of the game folder"), std::string::npos) << printed;
      EXPECT_EQ(testsupport::TreeSnapshot(tmp.Path() / "outside"), outside);
    }
  }
}

} // namespace
