/*
 * Runs a whole install against a test game folder to pin down how a mod's list of 2DA tables is
 * worked through. A test writes override tables and an ini, runs the engine once, then compares
 * the lines shown, the cells of the saved table and the backup bytes. In the ini, a section named
 * after a table lists its modifiers, and a modifier's value names the section with its settings.
 * The tables have to be in place before Run. The failure tests show how far a run gets and what
 * stays untouched.
 */
#include "common/Errors.h"
#include "patcher/twoda/U2DAEdit.h"
#include "tests/patcher_engine/EngineFixture.h"
#include "tests/support/TwoDABuilder.h"
#include "tests/support/SavedTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using enginetest::Debug;
using enginetest::EngineTest;
using enginetest::Error;
using enginetest::Install;
using enginetest::Warning;
using testsupport::TwoDABuilder;

// One row, so a row added by a modifier gets index 1. A fresh call yields the same bytes, which
// lets a test compare an untouched file or a backup with it.
std::string SmallTable() { return TwoDABuilder().Columns({"label", "Cost", "Name"}).Row("0", {"a", "1", "n"}).Build(); }

using testsupport::RowsOf;

class TwoDAListTest : public EngineTest {
protected:
  // An installer-mode mod whose game folder holds "dialog.tlk" and the override tables given.
  kestrun::TKestrun& Installer(const std::string& ini) {
    WriteGame("dialog.tlk", "any");
    return NewInstaller(ini);
  }
  std::string Override() const { return Game() + "override/"; }

  // The lines shown from the first one equal to `first` on.
  std::vector<std::string> ShownFrom(const std::string& first) const {
    // One copy serves all the iterators, since begin and end must belong to the same vector. If
    // `first` was not shown, the result is empty.
    const std::vector<std::string> shown = Shown();
    return std::vector<std::string>(std::find(shown.begin(), shown.end(), first), shown.end());
  }
};

// The word may stand anywhere in the key: NewAddColumn adds a column. CopyRowAndAddRow holds two
// words and adds a row, so AddRow wins over CopyRow. addrow0 differs in case and is skipped with a
// warning, as is Other. AddRowEmpty has no value and leaves neither a line nor a warning, so the
// count is 2.
TEST_F(TwoDAListTest, ModifierKeysAreChosenByTheirCaseSensitiveWordInAFixedOrder) {
  WriteGame("override/test.2da", SmallTable());
  kestrun::TKestrun& engine = Installer(
      "[2DAList]\nTable=test.2da\n"
      "[test.2da]\nChangeRow0=change\nCopyRowAndAddRow=add\naddrow0=add\nNewAddColumn=col\nCopyRow1=copy\n"
      "Other=add\nAddRowEmpty=\n"
      "[change]\nRowIndex=0\nCost=changed\n[add]\nCost=added\n[col]\nColumnLabel=Extra\nDefaultValue=d\n"
      "[copy]\nRowIndex=0\nName=copied\n");
  engine.Run();

  EXPECT_EQ(ShownFrom(Install("Modifying file \"test.2da\" found in Override folder...")),
            (std::vector<std::string>{
                Install("Modifying file \"test.2da\" found in Override folder..."),
                Debug("Modifying line (index 0) in 2DA file test.2da..."),
                Debug("Adding new row (index 1) to 2DA file test.2da..."),
                Warning("Invalid modifier type \"addrow0\" found for modifier label \"add\". Skipping..."),
                Debug("Adding new column to 2DA file test.2da..."),
                Debug("Copying line 0 to new line 2 in test.2da."),
                Warning("Invalid modifier type \"Other\" found for modifier label \"add\". Skipping..."),
                Install("Saving unaltered backup copy of test.2da in " + Prog() + "backup/test.2da"),
                Install("Updated 2DA file " + Override() + "test.2da."),
                " [STATUS - WARNING] \tDone. Changes have been applied, but 2 warnings were encountered.",
            }));
  // Modifiers take effect in ini order: row 2 copies row 0 after its Cost became "changed", and
  // row 1, added before the column Extra, gets that column's default d. Cells that were not set
  // read as ****.
  EXPECT_EQ(RowsOf(Override() + "test.2da"),
            (std::vector<std::string>{"0|a|changed|n|d", "1|****|added|****|d", "2|a|changed|copied|d"}));
  EXPECT_EQ(tmp.Read("prog/backup/test.2da"), SmallTable());
}

// Names already on disk win: the table listed as spells.2da and the backup folder are found in
// another letter case, and the line shows them as spelled there.
TEST_F(TwoDAListTest, TheBackupLineShowsThePathTheCopyWasSavedUnder) {
  WriteGame("override/Spells.2DA", SmallTable());
  tmp.MakeFolder("prog/Backup");
  Installer("[2DAList]\nTable=spells.2da\n").Run();
  EXPECT_TRUE(WasShown(Install("Saving unaltered backup copy of Spells.2DA in " + Prog() + "Backup/Spells.2DA")));
  EXPECT_EQ(tmp.Read("prog/Backup/Spells.2DA"), SmallTable());
}

TEST_F(TwoDAListTest, AListedTableWithoutASectionIsStillRewrittenInTheWritersLayout) {
  const std::string unshared =
      TwoDABuilder().Columns({"A", "B"}).Row("0", {"x", "x"}).Row("1", {"x", "****"}).Unshared().Build();
  WriteGame("override/plain.2da", unshared);
  kestrun::TKestrun& engine = Installer("[2DAList]\nTable=plain.2da\n");
  engine.Run();

  EXPECT_TRUE(WasShown(Install("Updated 2DA file " + Override() + "plain.2da.")));
  EXPECT_EQ(engine.WarningCount(), 0);
  EXPECT_EQ(engine.ErrorCount(), 0);
  EXPECT_NE(tmp.Read("game/override/plain.2da"), unshared) << "each text is now stored once";
  EXPECT_EQ(RowsOf(Override() + "plain.2da"), (std::vector<std::string>{"0|x|x", "1|x|****"}));
  EXPECT_EQ(tmp.Read("prog/backup/plain.2da"), unshared);
}

TEST_F(TwoDAListTest, EntriesWithoutAUsableFileAreSkippedAndTheListGoesOn) {
  const std::string picked = tmp.Write("elsewhere/b.2da", SmallTable()).string();
  WriteIni(
      "[Settings]\nLogLevel=4\n[2DAList]\nEmpty=\nEvil=../evil.2da\nCancelled=a.2da\nPicked=b.2da\n"
      "[b.2da]\nAddRow=r\n[r]\nCost=2\n");
  // The answers are used up in order: the first, a cancelled dialog, goes to a.2da and the second
  // to b.2da. The empty name and ../evil.2da ask for nothing.
  dialogs.OpenFileAnswers = {std::nullopt, picked};
  kestrun::TKestrun& engine = NewEngine();
  engine.Run();

  EXPECT_EQ(ShownFrom(Warning("No  file was specified! Skipping it...")),
            (std::vector<std::string>{
                Warning("No  file was specified! Skipping it..."),
                Error("Invalid file name \"../evil.2da\" encountered, skipping..."),
                Warning("No a.2da file was specified! Skipping it..."),
                Debug("Adding new row (index 1) to 2DA file b.2da..."),
                Install("Saving unaltered backup copy of b.2da in " + Prog() + "backup/b.2da"),
                Install("Updated 2DA file " + picked + "."),
                " [STATUS - ERROR] \tDone. Some changes may have been applied, but 1 errors and 2 warnings were "
                "encountered!",
            }));
  ASSERT_EQ(dialogs.OpenFileRequests.size(), 2u) << "an invalid name never reaches the locator";
  EXPECT_EQ(dialogs.OpenFileRequests[0].FileName, "a.2da");
  EXPECT_EQ(RowsOf(picked), (std::vector<std::string>{"0|a|1|n", "1|****|2|****"}));
  EXPECT_EQ(engine.Context().CurrentFile(), "b.2da");
}

// The table is loaded before its backup is made, so bad.2da has none. The error is the last line
// shown: no summary follows, and good.2da, listed later, keeps its bytes although it has a
// modifier.
TEST_F(TwoDAListTest, AFileThatIsNotABinaryTableEndsTheRunBeforeLaterTables) {
  WriteGame("override/bad.2da", "2DA V1.0 not what the game reads");
  WriteGame("override/good.2da", SmallTable());
  kestrun::TKestrun& engine =
      Installer("[2DAList]\nA=bad.2da\nB=good.2da\n[good.2da]\nAddRow=r\n[r]\nCost=2\n[GFFList]\nC=x.utc\n");
  try {
    engine.Run();
    FAIL() << "the run went on";
  } catch (const kestrun::EDead& e) {
    EXPECT_EQ(e.Code(), 2);
  }
  EXPECT_EQ(Shown().back(), Error("Specified file is not a valid binary 2DA file. Unable to load. (2DA-2)"));
  EXPECT_EQ(engine.ErrorCount(), 1);
  EXPECT_EQ(tmp.Read("game/override/good.2da"), SmallTable());
  EXPECT_FALSE(tmp.Exists("prog/backup/bad.2da"));
}

// The new row gets index 1, so slot 1 holds "1" and slot 2 holds "fresh". The slots belong to the
// run and not to a table, so first.2da must stand before second.2da in the list.
TEST_F(TwoDAListTest, ASlotStoredForOneTableIsReadByTheNextTable) {
  WriteGame("override/first.2da", SmallTable());
  WriteGame("override/second.2da", SmallTable());
  kestrun::TKestrun& engine = Installer(
      "[2DAList]\nA=first.2da\nB=second.2da\n"
      "[first.2da]\nAddRow0=new\n[new]\nlabel=fresh\n2DAMEMORY1=RowIndex\n2DAMEMORY2=label\n"
      "[second.2da]\nChangeRow0=change\n[change]\nRowIndex=0\nName=2DAMEMORY2\nCost=2DAMEMORY1\n");
  engine.Run();

  EXPECT_EQ(RowsOf(Override() + "first.2da"), (std::vector<std::string>{"0|a|1|n", "1|fresh|****|****"}));
  EXPECT_EQ(RowsOf(Override() + "second.2da"), (std::vector<std::string>{"0|a|1|fresh"}));
  EXPECT_TRUE(WasShown(Debug("Found a 2DAMEMORY2 value, substituting with value \"fresh\" in memory...")));
  EXPECT_EQ(engine.Context().Values().Memory().Count(), 2);
}

// AddRow0 comes first, yet the file keeps its old bytes: saving waits until the table's modifiers
// are done. The conversion error leaves Run as it is, not as EDead, and is not counted.
TEST_F(TwoDAListTest, ARowIndexThatIsNotANumberEndsTheRunAndTheTableIsNotSaved) {
  WriteGame("override/test.2da", SmallTable());
  kestrun::TKestrun& engine = Installer(
      "[2DAList]\nA=test.2da\n[test.2da]\nAddRow0=add\nChangeRow0=change\n[add]\nCost=2\n"
      "[change]\nRowIndex=first\nCost=3\n");
  try {
    engine.Run();
    FAIL() << "the run went on";
  } catch (const common::EConvertError& e) {
    EXPECT_EQ(std::string(e.what()), "'first' is not a valid integer value");
  }
  EXPECT_EQ(engine.ErrorCount(), 0) << "an unlisted failure has no log line";
  EXPECT_EQ(tmp.Read("game/override/test.2da"), SmallTable());
}

} // namespace
