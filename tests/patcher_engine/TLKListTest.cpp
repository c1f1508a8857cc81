/*
 * Runs the engine on small talk tables and checks three results: how appended entries are merged
 * into the game's tables, which StrRef each token ends up with, and how replacement tables
 * overwrite entries. A test writes the game and data files first, because the engine reads them
 * during Run, and then compares the log lines, the tokens and the table saved on disk. The files
 * outlast an engine, so a test with several runs sees what the earlier ones saved, including the
 * backup copy. Most tests run in installer mode; two use patcher mode, where the user picks the
 * table.
 */
#include "patcher/formats/UTLKFile.h"
#include "tests/patcher_engine/EngineFixture.h"
#include "tests/support/GffBuilder.h"
#include "tests/support/TlkBuilder.h"
#include "tests/support/SavedTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace {

using enginetest::Debug;
using enginetest::EngineTest;
using enginetest::Error;
using enginetest::Install;
using kestrun::EAbort;
using testsupport::TlkBuilder;
using testsupport::TlkEntry;

// An entry's StrRef is its position in texts, counted from 0. Only the text is set, so two entries
// made here are identical to the engine exactly when their texts are.
std::string Tlk(const std::vector<std::string>& texts) {
  TlkBuilder builder;
  for (const std::string& text : texts) builder.Add(text);
  return builder.Build();
}

using testsupport::TextsOf;

// Adds two short cuts to the engine fixture. The fixture still holds the engine in engine_ when
// Run throws and RunInstaller returns nothing.
class TLKListTest : public EngineTest {
protected:
  // An installer-mode mod with these [TLKList] lines, run to its end (or failure) on a new engine.
  kestrun::TKestrun& RunInstaller(const std::string& tlkList) {
    // The section header comes first, so tlkList may go on with further sections after its own
    // keys, as the GFF and replacement tests do.
    kestrun::TKestrun& engine = NewInstaller("[TLKList]\n" + tlkList);
    engine.Run();
    return engine;
  }
  // An unknown token does not fail here: it gives 0 and adds a warning line, the same number as a
  // token that stands for StrRef 0.
  int32_t Token(kestrun::TKestrun& engine, const std::string& token) {
    return engine.Context().Values().LookupStrRefToken(token);
  }
};

// The append entries B, C and D lie at StrRefs 1, 2 and 3 of the game table. StrRef1 names entry 0
// (B) and becomes 1; StrRef2 names entry 2 (D) and becomes 3. The count is 3 although only two
// tokens exist, since the whole append file is merged whether or not a token names an entry.
TEST_F(TLKListTest, EntriesAlreadyPresentAreReusedAndTheTableIsStillBackedUpAndSaved) {
  const std::string original = Tlk({"A", "B", "C", "D"});
  WriteGame("dialog.tlk", original);
  WriteData("append.tlk", Tlk({"B", "C", "D"}));

  kestrun::TKestrun& engine = RunInstaller("StrRef1=0\nStrRef2=2\n");
  EXPECT_TRUE(WasShown(Install("Appending strings to TLK file " + Game() + "dialog.tlk")));
  EXPECT_TRUE(
      WasShown(Debug("Identical string for append StrRef 2 found in dialog.tlk StrRef 3, reusing it instead.")));
  EXPECT_TRUE(WasShown(Install("Saving unaltered backup copy of dialog.tlk file in " + Prog() + "backup/")));
  EXPECT_TRUE(WasShown(Install("dialog.tlk file not updated, all 3 entries were already present.")));
  EXPECT_EQ(TextsOf(Game() + "dialog.tlk"), (std::vector<std::string>{"A", "B", "C", "D"}));
  // Compared byte for byte with the file as written, not just by its texts.
  EXPECT_EQ(tmp.Read("prog/backup/dialog.tlk"), original);
  EXPECT_EQ(Token(engine, "StrRef1"), 1);
  EXPECT_EQ(Token(engine, "StrRef2"), 3);
}

// The search for an identical entry has to cover entries added in the same run. The first "New"
// goes to StrRef 1, behind "A", and the second must then find it there, so both tokens become 1.
TEST_F(TLKListTest, TwoIdenticalEntriesInTheAppendFileShareTheFirstOnesNewStrRef) {
  WriteGame("dialog.tlk", Tlk({"A"}));
  WriteData("append.tlk", Tlk({"New", "New"}));

  kestrun::TKestrun& engine = RunInstaller("StrRef1=0\nStrRef2=1\n");
  EXPECT_TRUE(WasShown(Debug("Appending new entry to dialog.tlk, new StrRef is 1")));
  EXPECT_TRUE(
      WasShown(Debug("Identical string for append StrRef 1 found in dialog.tlk StrRef 1, reusing it instead.")));
  EXPECT_TRUE(WasShown(Install("dialog.tlk file updated with 1 new entries, 1 entries already existed.")));
  EXPECT_EQ(TextsOf(Game() + "dialog.tlk"), (std::vector<std::string>{"A", "New"}));
  EXPECT_EQ(Token(engine, "StrRef1"), 1);
  EXPECT_EQ(Token(engine, "StrRef2"), 1);
}

TEST_F(TLKListTest, OfIdenticalEntriesInTheGameTableTheLowestStrRefIsReused) {
  std::vector<std::string> game;
  // "Same" stands at 0, 3, 6 and so on up to 297, which gives the search 100 candidates of which
  // it must choose 0. "Text 298" occurs once, as 298 is not divisible by 3, and "Brand new" goes
  // behind the last entry, to StrRef 300.
  for (int i = 0; i < 300; ++i) game.push_back(i % 3 == 0 ? "Same" : "Text " + std::to_string(i));
  WriteGame("dialog.tlk", Tlk(game));
  WriteData("append.tlk", Tlk({"Brand new", "Same", "Text 298"}));

  kestrun::TKestrun& engine = RunInstaller("StrRef1=0\nStrRef2=1\nStrRef3=2\n");
  EXPECT_EQ(Token(engine, "StrRef1"), 300);
  EXPECT_EQ(Token(engine, "StrRef2"), 0);
  EXPECT_EQ(Token(engine, "StrRef3"), 298);
}

TEST_F(TLKListTest, AnyDifferingFieldMakesAnEntryNew) {
  TlkEntry base;
  base.text = "Hello";
  base.soundResRef = "vo_hello";
  base.soundLength = 1.5f;
  // Each variant starts from a fresh copy of base, so it differs from the game's entry in exactly
  // one field.
  auto variant = [&](auto change) {
    TlkEntry e = base;
    change(e);
    return e;
  };
  TlkBuilder append;
  append.Add(variant([](TlkEntry& e) { e.text = "hello"; }))
      .Add(variant([](TlkEntry& e) { e.soundResRef = "vo_hellp"; }))
      .Add(variant([](TlkEntry& e) { e.flags = 7; }))
      .Add(variant([](TlkEntry& e) { e.volumeVariance = 1; }))
      .Add(variant([](TlkEntry& e) { e.pitchVariance = 1; }))
      .Add(variant([](TlkEntry& e) { e.soundLength = 1.25f; }))
      .Add(variant([](TlkEntry& e) { e.stringSize = 9; })); // sizes and offsets take no part
  WriteGame("dialog.tlk", TlkBuilder().Add(base).Build());
  WriteData("append.tlk", append.Build());

  // One token row is enough to have all seven append entries merged. The first six become new; the
  // last, index 6, differs only in stringSize and is matched to StrRef 0.
  RunInstaller("StrRef1=0\n");
  EXPECT_TRUE(WasShown(Install("dialog.tlk file updated with 6 new entries, 1 entries already existed.")));
  EXPECT_TRUE(
      WasShown(Debug("Identical string for append StrRef 6 found in dialog.tlk StrRef 0, reusing it instead.")));
}

// Comparing the raw bytes would turn both results round: -0.0 and 0.0 differ in the sign bit yet
// are equal numbers, while a NaN has the same bits as its copy yet is not equal to it. So the
// first entry is reused, and the NaN entry is appended as StrRef 2 although the game already holds
// one at 1.
TEST_F(TLKListTest, SoundLengthsCompareAsNumbers) {
  TlkEntry zero;
  zero.text = "z";
  TlkEntry negativeZero = zero;
  negativeZero.soundLength = -0.0f;
  TlkEntry nan = zero;
  nan.soundLength = std::numeric_limits<float>::quiet_NaN();
  WriteGame("dialog.tlk", TlkBuilder().Add(zero).Add(nan).Build());
  WriteData("append.tlk", TlkBuilder().Add(negativeZero).Add(nan).Build());

  RunInstaller("StrRef1=0\n");
  EXPECT_TRUE(
      WasShown(Debug("Identical string for append StrRef 0 found in dialog.tlk StrRef 0, reusing it instead.")));
  EXPECT_TRUE(WasShown(Debug("Appending new entry to dialog.tlk, new StrRef is 2"))) << "a NaN length equals nothing";
}

// The game has 3 entries, so n0 to n4 get StrRefs 3 to 7. StrRef1 goes from index 0 to StrRef 3.
// If tokens were matched by their current value while the entries are added, n3 would then take
// that 3 for its own index and change it to 6. StrRef2 really names entry 3 and does become 6.
TEST_F(TLKListTest, ATokenIsRewrittenOnceByTheEntryItNamesEvenWhenItsNewStrRefIsALaterIndex) {
  WriteGame("dialog.tlk", Tlk({"A", "B", "C"}));
  WriteData("append.tlk", Tlk({"n0", "n1", "n2", "n3", "n4"}));

  kestrun::TKestrun& engine = RunInstaller("StrRef1=0\nStrRef2=3\nStrRef3=9\n");
  EXPECT_EQ(Token(engine, "StrRef1"), 3) << "entry 0 got StrRef 3; entry 3 must not take it over";
  EXPECT_EQ(Token(engine, "StrRef2"), 6);
  EXPECT_EQ(Token(engine, "StrRef3"), 9) << "an index beyond the append file keeps its value";
  EXPECT_EQ(TextsOf(Game() + "dialog.tlk").size(), 8u);
}

TEST_F(TLKListTest, RunningTheSameModTwiceAppendsNothingTheSecondTime) {
  const std::string original = Tlk({"A", "B"});
  WriteGame("dialog.tlk", original);
  WriteData("append.tlk", Tlk({"x", "y"}));

  kestrun::TKestrun& first = RunInstaller("StrRef1=0\nStrRef2=1\n");
  // Read before the second engine is made, so nothing depends on the first one outliving that
  // step.
  EXPECT_EQ(Token(first, "StrRef1"), 2);
  EXPECT_EQ(Token(first, "StrRef2"), 3);

  // The second run starts again from the indices 0 and 1 in the file and finds x and y at StrRefs
  // 2 and 3, so its tokens match those of the first run.
  kestrun::TKestrun& second = RunInstaller("StrRef1=0\nStrRef2=1\n");
  EXPECT_TRUE(WasShown(Install("dialog.tlk file not updated, all 2 entries were already present.")));
  // The first run did show this line, so the check relies on the shown lines starting afresh with
  // each engine. A second backup would hold the changed table and lose the original.
  EXPECT_FALSE(WasShown(Install("Saving unaltered backup copy of dialog.tlk file in " + Prog() + "backup/")));
  EXPECT_EQ(Token(second, "StrRef1"), 2);
  EXPECT_EQ(Token(second, "StrRef2"), 3);
  EXPECT_EQ(TextsOf(Game() + "dialog.tlk"), (std::vector<std::string>{"A", "B", "x", "y"}));
  EXPECT_EQ(tmp.Read("prog/backup/dialog.tlk"), original) << "the first backup stays";
}

// dialog.tlk is finished and saved before dialogf.tlk is looked for, so the failure leaves the
// main table with its new entry.
TEST_F(TLKListTest, AMissingFemaleTableEndsTheInstallAfterTheMainTableWasSaved) {
  WriteGame("dialog.tlk", Tlk({"A"}));
  WriteData("append.tlk", Tlk({"x"}));
  WriteData("appendf.tlk", Tlk({"xf"}));

  try {
    RunInstaller("StrRef1=0\n");
    // FAIL returns from the test function, so the checks below the try block run only after the
    // exception was caught.
    FAIL() << "no EAbort";
  } catch (const EAbort& e) {
    EXPECT_EQ(e.Code(), 8);
  }
  EXPECT_EQ(Shown().back(), Error("Error! Unable to locate file to patch, \"dialogf.tlk\" file not found! (GEN-8)"));
  // RunInstaller threw before it could return its reference, so the engine is reached through the
  // fixture.
  EXPECT_EQ(engine_->ErrorCount(), 1);
  EXPECT_EQ(TextsOf(Game() + "dialog.tlk"), (std::vector<std::string>{"A", "x"}));
  // The closing status line contains "Done.", so its absence shows that the run did not reach its
  // normal end.
  for (const std::string& line : Shown()) EXPECT_EQ(line.find("Done."), std::string::npos) << line;
}

// In dialog.tlk x gets StrRef 2 and B is found at 1, which settles both tokens. The pass over
// appendf.tlk adds xf and yf as 2 and 3 but must leave the tokens alone: StrRef2 now holds 1,
// which is also yf's index, and a second rewrite would make it 3.
TEST_F(TLKListTest, BothTablesAreAppendedAndATokenKeepsTheGameEntryItWasGiven) {
  WriteGame("dialog.tlk", Tlk({"A", "B"}));
  WriteGame("dialogf.tlk", Tlk({"Af", "Bf"}));
  WriteData("append.tlk", Tlk({"x", "B"}));
  WriteData("appendf.tlk", Tlk({"xf", "yf"}));

  kestrun::TKestrun& engine = RunInstaller("StrRef1=0\nStrRef2=1\n");
  EXPECT_EQ(TextsOf(Game() + "dialogf.tlk"), (std::vector<std::string>{"Af", "Bf", "xf", "yf"}));
  EXPECT_EQ(Token(engine, "StrRef1"), 2) << "a StrRef of dialog.tlk, beyond appendf.tlk's indices";
  EXPECT_EQ(Token(engine, "StrRef2"), 1) << "the game's own \"B\", although appendf.tlk has an index 1";
  EXPECT_TRUE(WasShown(Install("dialogf.tlk file updated with 2 new entries.")));
}

// With no append.tlk to settle the tokens, the female table does: xf goes behind the three entries
// of dialogf.tlk and gets StrRef 3, a number dialog.tlk itself does not reach.
TEST_F(TLKListTest, WithOnlyTheFemaleAppendFileTheTokensAreItsStrRefs) {
  WriteGame("dialog.tlk", Tlk({"A"}));
  WriteGame("dialogf.tlk", Tlk({"Af", "Bf", "Cf"}));
  WriteData("appendf.tlk", Tlk({"xf"}));

  kestrun::TKestrun& engine = RunInstaller("StrRef1=0\n");
  EXPECT_EQ(Token(engine, "StrRef1"), 3);
  EXPECT_EQ(TextsOf(Game() + "dialog.tlk"), (std::vector<std::string>{"A"}));
}

TEST_F(TLKListTest, WithoutTokensOrAppendFilesNothingIsLocated) {
  WriteGame("dialog.tlk", Tlk({"A"}));
  RunInstaller("StrRef1=0\n"); // no append file
  WriteData("append.tlk", Tlk({"x"}));
  RunInstaller("Unrelated=0\n"); // no token rows
  // The scripted dialogs record the requests for a folder, so an empty list means that neither run
  // asked for one.
  EXPECT_TRUE(dialogs.FolderTitles.empty());
  EXPECT_EQ(TextsOf(Game() + "dialog.tlk"), (std::vector<std::string>{"A"}));
}

TEST_F(TLKListTest, TokensWithoutAnyAppendFileAreAnErrorAndStayUnset) {
  WriteGame("dialog.tlk", Tlk({"A", "B"}));
  // The creature gives the token a user. Without a field that takes its value from StrRef1, the
  // token would not be looked up and the warning below would not appear.
  testsupport::GffBuilder creature("UTC ");
  creature.Root().LocString("LocName", 7);
  WriteGame("override/c.utc", creature.Bytes());

  kestrun::TKestrun& engine = RunInstaller("StrRef1=1\n[GFFList]\nF=c.utc\n[c.utc]\nLocName(strref)=StrRef1\n");
  EXPECT_TRUE(
      WasShown(Error("StrRef tokens are listed in the TLKList, but no append.tlk or appendf.tlk file was "
                     "found in " +
                     Data() + "! The tokens are left unset.")));
  // The row's 1 is an index into an append file, not a StrRef. Kept as it is, it would point at
  // the game's "B", so the table is emptied and the later look-up falls back to 0.
  EXPECT_EQ(engine.Context().Values().StrRefTokens().Count(), 0u) << "not the game's own entry 1";
  EXPECT_TRUE(
      WasShown(enginetest::Warning("Warning! Encountered StrRef token \"StrRef1\" in modifier list that was "
                                   "not present in the TLKList! Value set to StrRef #0.")));
  EXPECT_EQ(Shown().back(),
            " [STATUS - ERROR] \tDone. Some changes may have been applied, but 1 errors and 1 warnings were "
            "encountered!");
  EXPECT_EQ(TextsOf(Game() + "dialog.tlk"), (std::vector<std::string>{"A", "B"}));
}

// No answer is queued for the open-file dialog, which counts as cancelling it. The run then ends
// with EAbort code 1, the number in the GEN tag of the last line.
TEST_F(TLKListTest, InPatcherModeACancelledTalkTableEndsTheRun) {
  WriteIni("[Settings]\nLogLevel=4\n[TLKList]\nStrRef1=0\n");
  WriteData("append.tlk", Tlk({"x"}));
  kestrun::TKestrun& engine = NewEngine();
  try {
    engine.Run();
    FAIL() << "no EAbort";
  } catch (const EAbort& e) {
    EXPECT_EQ(e.Code(), 1);
  }
  const std::vector<std::string> shown = Shown();
  // Stops the test here when too few lines were shown, because size() - 2 is unsigned and would
  // wrap round to a huge index.
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[shown.size() - 2], Error("No dialog.tlk file specified. Unable to proceed!"));
  EXPECT_EQ(shown.back(), Error("No TLK file loaded. Unable to proceed. (GEN-1)"));
  EXPECT_EQ(engine.Context().Values().StrRefTokens().Count(), 0u);
  EXPECT_EQ(dialogs.OpenFileRequests.at(0).Title, "Please select your dialog.tlk file.");
}

TEST_F(TLKListTest, InPatcherModeThePickedTableIsChangedWhereItLies) {
  WriteIni("[Settings]\nLogLevel=4\n[TLKList]\nStrRef1=0\n");
  WriteData("append.tlk", Tlk({"x"}));
  const std::string picked = tmp.Write("anywhere/my.tlk", Tlk({"A", "B"})).string();
  // The answer must be queued before Run, which opens the dialog.
  dialogs.OpenFileAnswers = {picked};
  kestrun::TKestrun& engine = NewEngine();
  engine.Run();
  // The picked path is outside the game folder and has another name. The table is saved there, and
  // the backup takes the picked file's name.
  EXPECT_EQ(TextsOf(picked), (std::vector<std::string>{"A", "B", "x"}));
  EXPECT_EQ(engine.Context().Values().LookupStrRefToken("StrRef1"), 2);
  EXPECT_TRUE(WasShown(Install("Saving unaltered backup copy of my.tlk file in " + Prog() + "backup/")));
}

TEST_F(TLKListTest, AnUnreadableTalkTableEndsTheRunWithTheTlkTag) {
  WriteGame("dialog.tlk", Tlk({"A"}));
  WriteData("append.tlk", TlkBuilder().Build()); // no entries
  // Reading a table without entries throws EHell, not the EAbort of a missing or cancelled file,
  // and dialog.tlk keeps its old content.
  EXPECT_THROW(RunInstaller("StrRef1=0\n"), kestrun::EHell);
  EXPECT_EQ(Shown().back(), Error("No entries found in the specified TLK file! (TLK)"));
  EXPECT_EQ(TextsOf(Game() + "dialog.tlk"), (std::vector<std::string>{"A"}));
}

// Talk-table replacements: "Replace" keys of [TLKList] name talk tables of the data folder whose
// sections map StrRefs of dialog.tlk to their entries.
class TLKReplacementTest : public TLKListTest {
protected:
  // Reads the file again on each call, so it shows what was saved and not what an engine holds in
  // memory.
  std::vector<std::string> Dialog() const { return TextsOf(Game() + "dialog.tlk"); }
};

TEST_F(TLKReplacementTest, EntriesAreOverwrittenAfterTheAppendsWithEveryFieldOfTheModsEntry) {
  const std::string original = Tlk({"A", "B", "C"});
  WriteGame("dialog.tlk", original);
  WriteData("append.tlk", Tlk({"new"}));
  TlkEntry fixed;
  fixed.text = "B, fixed";
  fixed.flags = 7;
  fixed.soundResRef = "vo_fixed";
  fixed.soundLength = 2.5f;
  // The file is written as "Fixes.tlk" but listed as "fixes.tlk", and the second key is spelt
  // "replace1", so neither file names nor keys may depend on case.
  WriteData("Fixes.tlk", TlkBuilder().Add("unused").Add(fixed).Add("C, fixed").Build());
  WriteData("more.tlk", Tlk({"C, fixed again"}));

  kestrun::TKestrun& engine = RunInstaller(
      "StrRef1=0\nReplace0=fixes.tlk\nreplace1=more.tlk\n"
      "[fixes.tlk]\n1=1\n2=2\n3=2\n"
      "[more.tlk]\n2=0\n");
  EXPECT_EQ(Dialog(), (std::vector<std::string>{"A", "B, fixed", "C, fixed again", "C, fixed"}))
      << "StrRef 3 is the entry appended in the same run; the later file wins";
  const kestrun::TTLKFileHandler saved(Game() + "dialog.tlk");
  const kestrun::TTLKString& entry = *saved.Strings().At(1);
  EXPECT_EQ(entry.GetFlags(), 7u);
  EXPECT_EQ(entry.GetSoundLength(), 2.5f);
  EXPECT_EQ(entry.GetSoundResRef(), kestrun::TTLKFileHandler(Data() + "Fixes.tlk").Strings().At(1)->GetSoundResRef());
  EXPECT_EQ(Token(engine, "StrRef1"), 3);
  EXPECT_EQ(tmp.Read("prog/backup/dialog.tlk"), original) << "the table as it was before the appends";
  const std::vector<std::string> shown = Shown();
  // The append step has already backed the table up, so the replacement step must not do it again.
  EXPECT_EQ(std::count(shown.begin(), shown.end(),
                       Install("Saving unaltered backup copy of dialog.tlk file in " + Prog() + "backup/")),
            1);
  EXPECT_TRUE(WasShown(Install("Replacing strings in TLK file " + Game() + "dialog.tlk")));
  EXPECT_TRUE(WasShown(Debug("Replacing StrRef 1 of dialog.tlk with entry 1 of fixes.tlk.")));
  // Counts the replacements made, not the StrRefs changed: StrRef 2 was written twice, so three
  // StrRefs give four.
  EXPECT_TRUE(WasShown(Install("dialog.tlk file updated with 4 replaced entries.")));
  EXPECT_EQ(engine.ErrorCount() + engine.WarningCount(), 0);
}

TEST_F(TLKReplacementTest, WithoutAppendsTheReplacementsBackUpTheTableOnceAndNothingValidLeavesItUntouched) {
  const std::string original = Tlk({"A", "B"});
  WriteGame("dialog.tlk", original);
  WriteData("fixes.tlk", Tlk({"fix"}));

  // StrRef 9 is beyond the two entries, so nothing is replaced, and then the table is neither
  // saved nor backed up.
  RunInstaller("Replace0=fixes.tlk\n[fixes.tlk]\n9=0\n");
  EXPECT_EQ(tmp.Read("game/dialog.tlk"), original);
  EXPECT_FALSE(tmp.Exists("prog/backup/dialog.tlk"));
  EXPECT_TRUE(WasShown(Install("dialog.tlk file not updated, no entries were replaced.")));

  RunInstaller("Replace0=fixes.tlk\n[fixes.tlk]\n0=0\n");
  // This run starts from a table whose StrRef 0 is already "fix". A fresh backup would store that
  // state, so the one from the run before has to stay.
  RunInstaller("Replace0=fixes.tlk\n[fixes.tlk]\n1=0\n");
  EXPECT_EQ(Dialog(), (std::vector<std::string>{"fix", "fix"}));
  EXPECT_EQ(tmp.Read("prog/backup/dialog.tlk"), original) << "the first backup of a name is kept";
}

// Each bad line, missing or unreadable file and missing section costs only itself: one warning or
// error line, and the good replacement of the same run is still made.
TEST_F(TLKReplacementTest, BadInputIsALineEachAndSkipsOnlyItself) {
  // moreKeys go into [TLKList], badLines into [fixes.tlk] and moreSections to the end of the file;
  // line is the one message expected. 4294967296 is 2 to the power of 32: cut down to 32 bits it
  // would become 0, a valid StrRef, and the bad line would pass unnoticed.
  const struct {
    const char* name;
    std::string moreKeys;
    std::string badLines;
    std::string moreSections;
    std::string line;
  } cases[] = {
      {"StrRef beyond the game's table", "", "2=0\n", "",
       Error("StrRef 2 is beyond the 2 entries of dialog.tlk, unable to replace it with entry 0 of fixes.tlk, "
             "skipping...")},
      {"StrRef beyond 32 bits", "", "4294967296=0\n", "",
       Error("StrRef 4294967296 is beyond the 2 entries of dialog.tlk, unable to replace it with entry 0 of "
             "fixes.tlk, skipping...")},
      {"index beyond the mod's table", "", "1=1\n", "",
       Error("Entry 1 is beyond the 1 entries of fixes.tlk, unable to replace StrRef 1 of dialog.tlk with it, "
             "skipping...")},
      {"StrRef not a number", "", "one=0\n", "",
       enginetest::Warning(
           "Invalid replacement \"one=0\" for file fixes.tlk, a StrRef and an entry index are expected. Skipping...")},
      {"index not a number", "", "1=-1\n", "",
       enginetest::Warning(
           "Invalid replacement \"1=-1\" for file fixes.tlk, a StrRef and an entry index are expected. Skipping...")},
      {"missing file", "Replace1=gone.tlk\n", "", "[gone.tlk]\n1=0\n",
       Error("Unable to locate file \"gone.tlk\" to replace strings with, skipping...")},
      {"missing section", "Replace1=unlisted.tlk\n", "", "",
       enginetest::Warning("No instruction section found for file unlisted.tlk, skipping...")},
      {"unreadable file", "Replace1=damaged.tlk\n", "", "[damaged.tlk]\n1=0\n",
       Error("Unable to read file \"damaged.tlk\": No entries found in the specified TLK file! (TLK), skipping...")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for each case, since the case before has already replaced StrRef 0. The
    // unlisted and damaged tables are present each time but matter only when a case names them.
    WriteGame("dialog.tlk", Tlk({"A", "B"}));
    WriteData("fixes.tlk", Tlk({"fix"}));
    WriteData("unlisted.tlk", Tlk({"unlisted"}));
    WriteData("damaged.tlk", TlkBuilder().Build());
    kestrun::TKestrun& engine =
        RunInstaller("Replace0=fixes.tlk\n" + c.moreKeys + "[fixes.tlk]\n0=0\n" + c.badLines + c.moreSections);
    EXPECT_TRUE(WasShown(c.line));
    // The sum covers both kinds, as some cases give an error and others a warning.
    EXPECT_EQ(engine.ErrorCount() + engine.WarningCount(), 1);
    EXPECT_EQ(Dialog(), (std::vector<std::string>{"fix", "B"}));
  }
}

} // namespace
