// How an install ends: its exit status for each outcome, what it prints when it fails or is refused,
// and the log it still saves.

#include "patcher/cli/InstallCommand.h"

#include "common/FolderLocks.h"
#include "common/RtfReader.h"
#include "patcher/engine/UPatchFileHandler.h"
#include "tests/patcher_cli/InstallCommandTest.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace installtest;

// --yes gets the run past the confirmation, and it then fails for want of a game folder. The same
// reason must appear on standard error, as the last log line, in the closing warning and at the
// end of the saved log, each in its own form.
TEST_F(InstallCommandTest, ARunEndedByAFailureExitsWithThreeAndStillSavesTheLog) {
  MakeMod(InstallerMod());
  const CliRun run = Cli({"install", "--program-folder", Prog(), "--yes"}); // no game folder given
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err, "An error occured! Error! Invalid game folder specified! (GEN-6)\n");
  EXPECT_EQ(LogLines(run).back(), " [Error] \tError! Invalid game folder specified! (GEN-6)");
  EXPECT_EQ(run.out[run.out.size() - 2], "Warning: An error occured! Error! Invalid game folder specified! (GEN-6)");
  const common::StyledDocument saved = common::ReadRtf(tmp.Read("prog/installlog.rtf"));
  ASSERT_FALSE(saved.paragraphs.empty());
  // The three bytes are the UTF-8 form of a bullet: the rich log writes " • Error: " where the
  // printed line has " [Error] \t".
  EXPECT_EQ(saved.paragraphs.back().PlainText(), " \xE2\x80\xA2 Error: Error! Invalid game folder specified! (GEN-6)");
  EXPECT_EQ(tmp.Read("game/dialog.tlk"), OriginalTable());
}

// 99999999999 is beyond the largest 32-bit integer, 2147483647, so reading the number fails. Such
// an error carries no code like (GEN-6) and reaches standard error as bare text, yet the log is
// still saved and the status is the same 3.
TEST_F(InstallCommandTest, AnUnlistedFailureIsPrintedToStandardErrorWithStatusThree) {
  MakeMod("[Settings]\nFileExists=1\nConfirmMessage=N/A\nPlaintextLog=1\n[TLKList]\nStrRef1=99999999999\n");
  const CliRun run = Cli({"install", "--program-folder", Prog()});
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err, "'99999999999' is not a valid integer value\n");
  EXPECT_TRUE(tmp.Exists("prog/installlog.txt"));
  EXPECT_EQ(run.out.back(), "Log saved to " + Prog() + "/installlog.txt");
}

TEST_F(InstallCommandTest, ALogThatCannotBeSavedHasItsOwnStatusWhenEveryChangeWasApplied) {
  // A file cannot be created where a folder has the same name, and this holds for every user,
  // whereas a write-protected folder would not stop root.
  tmp.MakeFolder("prog/installlog.rtf"); // a folder in the way of the log
  const struct {
    const char* settings;
    int status;
  } cases[] = {
      {"", 6}, {"[2DAList]\nTable0=\n", 1}, // a warning says more than the missing log
  };
  // Both passes use the same folders, so the second meets what the first installed; --reinstall
  // takes that out before installing again. The extra settings open a section of their own,
  // because InstallerMod ends inside [TLKList].
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    MakeMod(InstallerMod("ConfirmMessage=N/A\n") + c.settings);
    const CliRun run = Cli({"install", "--program-folder", Prog(), "--game-folder", Game(), "--reinstall"});
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(Prog() + "/installlog.rtf: "), std::string::npos) << run.err;
    EXPECT_EQ(TextsOf(Game() + "/dialog.tlk"), (std::vector<std::string>{"Old line", "Another", "Brand new line"}));
    // With 0 as the position, rfind matches only at the very start. The finishing message is
    // therefore the last line, where a run that saved its log ends with "Log saved to".
    EXPECT_NE(run.out.back().rfind("Information: The Installer is finished.", 0), std::string::npos) << "no saved log";
  }
}

// Cli sends the output to a file, which cannot be closed from the reading side, so this test
// starts the program itself with a pipe that nobody reads.
TEST_F(InstallCommandTest, AClosedOutputDoesNotCutTheRunShort) {
  MakeMod(InstallerMod("ConfirmMessage=N/A\n"));
  testsupport::ChildOptions options;
  options.closedOutputPipe = true;
  options.outputFile = tmp.Path() / "stderr.txt";
  const testsupport::ChildEnd end = testsupport::RunChild(
      KESTRUN_CLI_PATH, {"install", "--program-folder", Prog(), "--game-folder", Game()}, options);
  // Checked before the status, because writing to a closed pipe raises SIGPIPE, which by default
  // ends the process and leaves no exit status to compare.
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

// The test itself plays the other run by holding the lock of one folder at a time. Each lock
// object lives in its own block, so the lock is gone before the next run begins.
TEST_F(InstallCommandTest, ARunIsRefusedWhileAnotherWorksInItsGameOrProgramFolder) {
  MakeMod(InstallerMod("ConfirmMessage=N/A\n"));
  const std::string othersFile = ".dialog.tlk.abcd1234.kst-partial"; // the other run's file in progress
  tmp.Write("game/" + othersFile, "half written");
  const std::vector<std::string> install = {"install", "--program-folder", Prog(), "--game-folder", Game()};
  {
    common::FolderLocks otherRun(kestrun::kRunLockFileName);
    // Without the lock, the run below would simply install and the checks would say nothing about
    // refusal, so a failure here stops the test.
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
    // A refused run must not save a log, as it would overwrite the one the other run may still
    // need. This text has to survive unchanged.
    tmp.Write("prog/installlog.rtf", "the other run's log");
    const CliRun run = Cli(install);
    EXPECT_EQ(run.status, 5);
    // No question comes first here, unlike above: the program folder is claimed before the game
    // folder is asked for, so the refusal is the only line.
    EXPECT_EQ(run.out, (std::vector<std::string>{"Warning: An error occured! Error! Another run of Kestrun or Unweave "
                                                 "is working in " +
                                                 Prog() + "/, wait until it has finished! (GEN-13)"}));
    EXPECT_EQ(tmp.Read("prog/installlog.rtf"), "the other run's log");
    EXPECT_EQ(tmp.Read("game/dialog.tlk"), OriginalTable());
  }
  // Once the other run is over, its leftovers are stale and the lock files go with the run.
  const CliRun run = Cli(install);
  EXPECT_EQ(run.status, 0) << run.err;
  // The same partial file that was kept while the game folder was locked is now removed, since the
  // lock decides whether it belongs to a live run.
  EXPECT_FALSE(tmp.Exists("game/" + othersFile));
  EXPECT_FALSE(tmp.Exists(std::string("game/") + kestrun::kRunLockFileName));
  EXPECT_FALSE(tmp.Exists(std::string("prog/") + kestrun::kRunLockFileName));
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
    // With no log lines there is nothing to save, and no log file is made.
    EXPECT_TRUE(LogLines(run).empty());
    EXPECT_FALSE(tmp.Exists("prog/installlog.rtf"));
  }
}

// Three ways to end before any work is done, all with status 4: the confirmation is declined, the
// named instruction file does not exist, or the instruction file cannot be used. Cli connects the
// input to /dev/null, so the question answers itself with No.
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

  // --yes is given so that the confirmation cannot be the cause of the 4.
  run = Cli({"install", "--program-folder", Prog(), "--yes", "other.ini"});
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.out.at(0), "Warning: WARNING! Cannot locate the INI file \"other.ini\" with work instructions!");
  EXPECT_EQ(run.err, "WARNING! Cannot locate the INI file \"other.ini\" with work instructions!\n");

  // The file exists but lacks FileExists=1, and without that line it counts as not loaded.
  tmp.Write("prog/kestrundata/changes.ini", "[Settings]\nInstallerMode=1\n");
  run = Cli({"install", "--program-folder", Prog(), "--yes"});
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.out.at(0),
            "Warning: Unable to load the changes.ini file! Make sure the \"kestrundata\" folder is "
            "located in the same folder as this application.");
}

TEST_F(InstallCommandTest, BadUsageExitsWithSixtyFour) {
  MakeMod(InstallerMod());
  // One mistake per row: an unknown colour mode, a pick without "=", a third file name where two
  // are the limit, and a quote that is not closed in the compiler template.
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

// Calls the mapping directly, without starting the program. An outcome other than Finished decides
// the status alone. For a finished run, errors come before warnings and warnings before an unsaved
// log: 3 warnings and 1 error give 2, and 1 warning with an unsaved log gives 1, not 6.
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
    // Filled in only for the rows that need it; the other rows keep the default, which stands for
    // a log without a saving failure.
    if (c.logNotSaved) result.LogSaveFailure = "Cannot create file installlog.rtf";
    EXPECT_EQ(kestrun::cli::InstallExitStatus(result), c.status);
  }
}

} // namespace
