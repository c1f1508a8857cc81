/*
 * Runs the real kestrun-cli on a mod that adds a table row and writes the row's index into a
 * creature file, then runs it again over the result. The fixture starts the program through the
 * shell and returns its exit status and printed lines, so a test can check both the messages and
 * the files. The second run depends on what the first left in the game and in the backup folder.
 */
#include "patcher/twoda/U2DAEdit.h"
#include "tests/support/GffBuilder.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TlkBuilder.h"
#include "tests/support/TwoDABuilder.h"
#include "tests/support/SavedTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using testsupport::GffBuilder;
using testsupport::TwoDABuilder;

// Makes a path one shell word: a single quote inside it becomes '\'', which closes the string,
// adds the quote and opens it again.
std::string Quoted(const std::string& arg) {
  std::string q = "'";
  for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The rows are numbered 0 to 2, so the first row a mod adds gets index 3.
std::string Classes() {
  return TwoDABuilder()
      .Columns({"label", "hitdie"})
      .Row("0", {"soldier", "10"})
      .Row("1", {"scout", "8"})
      .Row("2", {"consular", "6"})
      .Build();
}

// Class holds a row index of the class table. Tag is not named by the mod, so comparing whole
// files shows that it survives the patch.
std::string Hero(int32_t classRow) {
  GffBuilder gff("UTC ");
  gff.Root().Int("Class", classRow).ExoString("Tag", "hero");
  return gff.Bytes();
}

using testsupport::RowsOf;

struct InstallRun {
  int status = -1;
  std::vector<std::string> lines;
  // Matches a whole line exactly, including the leading space and the tab; part of a line does not
  // count.
  bool Shows(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
};

class TwoDAInstallTest : public testsupport::TempFolderTest {
protected:
  InstallRun Install() const {
    const std::string command = Quoted(KESTRUN_CLI_PATH) + " install --program-folder " + Quoted(tmp.Text() + "prog") +
                                " --game-folder " + Quoted(tmp.Text() + "game") + " --color never < /dev/null > " +
                                Quoted(tmp.Text() + "out.txt") + " 2>&1";
    const int raw = std::system(command.c_str());
    InstallRun run;
    // A program ended by a signal has no exit code. It keeps -1, which the tests' comparison with
    // 0 rejects.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    // The shell empties out.txt at the start of each run, so the lines belong to this run alone.
    std::istringstream in(tmp.Read("out.txt"));
    for (std::string line; std::getline(in, line);) run.lines.push_back(line);
    return run;
  }
};

// A new table row's index is stored in token memory and set into a creature file; running the mod
// again finds its own row by the exclusive column instead of adding a second one.
TEST_F(TwoDAInstallTest, ANewRowsIndexReachesAGffFieldAndASecondRunAddsNoSecondRow) {
  tmp.Write("game/dialog.tlk", testsupport::TlkBuilder().Add("Old line").Build());
  tmp.Write("game/override/classes.2da", Classes());
  tmp.Write("game/override/hero.utc", Hero(0));
  tmp.Write("prog/kestrundata/info.rtf", "{\\rtf1 A new class.}");
  // add_knight stores the row's index in 2DAMEMORY1, and the hero.utc section reads it back, so
  // the table has to be patched before the creature. ExclusiveColumn=label makes a row already
  // labelled "knight" count as the mod's own.
  tmp.Write("prog/kestrundata/changes.ini",
            "[Settings]\nFileExists=1\nInstallerMode=1\nConfirmMessage=N/A\nLogLevel=4\n"
            "[2DAList]\nTable1=classes.2da\n"
            "[classes.2da]\nAddRow0=add_knight\n"
            "[add_knight]\nExclusiveColumn=label\nlabel=knight\nhitdie=12\n2DAMEMORY1=RowIndex\n"
            "[GFFList]\nFile1=hero.utc\n"
            "[hero.utc]\nClass=2DAMEMORY1\n");
  // Each string is the row's label followed by its cells, joined with "|". The same list is
  // expected after both runs.
  const std::vector<std::string> withKnight = {"0|soldier|10", "1|scout|8", "2|consular|6", "3|knight|12"};

  const InstallRun first = Install();
  ASSERT_EQ(first.status, 0) << tmp.Read("out.txt");
  EXPECT_TRUE(first.Shows(" [Debug] \tAdding new row (index 3) to 2DA file classes.2da..."));
  EXPECT_TRUE(first.Shows(" [Debug] \tFound a 2DAMEMORY1 token! Storing value \"3\" from 2da to memory..."));
  EXPECT_TRUE(first.Shows(" [Debug] \tFound a 2DAMEMORY1 value, substituting with value \"3\" in memory..."));
  EXPECT_EQ(RowsOf(tmp.Text() + "game/override/classes.2da"), withKnight);
  EXPECT_EQ(tmp.Read("game/override/hero.utc"), Hero(3));
  EXPECT_EQ(tmp.Read("prog/backup/classes.2da"), Classes());
  EXPECT_EQ(tmp.Read("prog/backup/hero.utc"), Hero(0));

  // Run again as over a game this mod was installed into without an install journal (which would stop a
  // second install before it began).
  std::filesystem::remove_all(tmp.Path() / "game" / ".kestrun");
  const InstallRun second = Install();
  ASSERT_EQ(second.status, 0) << tmp.Read("out.txt");
  // The matched row must still put its index into the token; otherwise the creature's Class would
  // have no value to take in this run.
  EXPECT_TRUE(second.Shows(" [Debug] \tMatching value in column label found for existing row 3..."));
  EXPECT_TRUE(second.Shows(" [Debug] \tFound a 2DAMEMORY1 token! Storing value \"3\" from 2da to memory..."));
  // Shows compares whole lines, so this rules out only that exact message. The row list below is
  // what proves that no second knight was added.
  EXPECT_FALSE(second.Shows(" [Debug] \tAdding new row (index 4) to 2DA file classes.2da..."));
  EXPECT_EQ(RowsOf(tmp.Text() + "game/override/classes.2da"), withKnight);
  EXPECT_EQ(tmp.Read("game/override/hero.utc"), Hero(3));
  EXPECT_EQ(tmp.Read("prog/backup/classes.2da"), Classes()) << "the first backup stays the player's file";
}

} // namespace
