/*
 * Runs the patcher engine from start to end over GFF instruction lists and checks what it leaves
 * behind. A test writes the player's or the mod's files into a temporary tree, runs the engine in
 * installer or patcher mode, then compares the files on disk, the backup folder and the log lines
 * shown. RunInstaller first lays down a talk table, so StrRefs come out the same in each run, and
 * GffLines cuts the GFF part out of the log so that the order of steps can be compared too. The
 * small readers at the top parse a patched file again instead of relying on the log.
 */
#include "common/Errors.h"
#include "patcher/formats/UGFFHandler.h"
#include "tests/patcher_engine/EngineFixture.h"
#include "tests/support/GffBuilder.h"
#include "tests/support/TlkBuilder.h"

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
using testsupport::GffBuilder;
using testsupport::TlkBuilder;

// A creature with a number, a localised name and a tag.
std::string Creature(int32_t hp = 7) {
  // Equal arguments give equal bytes, so a test can compare a file with a fresh Creature() to
  // prove that it was not touched. Hp starts at 7, a value that no instruction here writes into
  // it.
  GffBuilder gff("UTC ");
  gff.Root().Int("Hp", hp).LocString("LocName", 5, {{0, "Tom"}}).ExoString("Tag", "tom");
  return gff.Bytes();
}

// Loads the file anew, so the value comes from disk and not from the engine's memory. The file
// must hold an integer field Hp, because the found field is used without a check.
int32_t HpOf(const std::string& file) {
  kestrun::TGFFFileHandler gff;
  gff.LoadFromFile(file);
  return gff.FindField("Hp")->As<kestrun::TGFF_SInt>()->Value;
}

// The "(strref)" suffix picks the string reference of the localised name, spelled the same way as
// in the instruction sections. The file must have a LocName field.
uint32_t NameStrRefOf(const std::string& file) {
  kestrun::TGFFFileHandler gff;
  gff.LoadFromFile(file);
  return gff.FindField("LocName(strref)")->As<kestrun::TGFF_CExoLocString>()->StringRef;
}

// Adds to the engine fixture a one-call installer run and a view of the log limited to the GFF
// step, so that lines of other steps don't disturb the comparisons.
class GFFListTest : public EngineTest {
protected:
  // An installer-mode run of `lists` (sections after [Settings]) on a game folder with a talk table.
  void RunInstaller(const std::string& lists) {
    // Two strings take StrRefs 0 and 1, so the first string appended by a run becomes 2. The table
    // is written again for each run, which keeps repeated runs in one test from building on each
    // other.
    WriteGame("dialog.tlk", TlkBuilder().Add("A").Add("B").Build());
    NewInstaller(lists).Run();
  }

  // The shown lines from "Modifying GFF format files..." up to the summary line.
  std::vector<std::string> GffLines() const { return ShownUpToSummary(Install("Modifying GFF format files...")); }
};

// Lists one file twice to show that a backup holds the state before the first change: the second
// pass patches the already changed file and must not overwrite the backup with it. The list says
// creature.utc while the disk has Creature.utc, so the name must be matched without regard to
// case.
TEST_F(GFFListTest, ThePlayersFileIsChangedBackedUpOnceAndSavedWithStrRefTokensOfThisRun) {
  WriteData("append.tlk", TlkBuilder().Add("New name").Build());
  WriteGame("override/Creature.utc", Creature());

  // StrRef7=0 ties the token to entry 0 of append.tlk. The game's table already has two strings,
  // so that entry lands at StrRef 2 and LocName(strref)=StrRef7 writes 2.
  RunInstaller(
      "[TLKList]\nStrRef7=0\n"
      "[GFFList]\nFile1=creature.utc\nFile2=creature.utc\n"
      "[creature.utc]\nHp=12\nTag=\nLocName(strref)=StrRef7\nMissing=1\n");

  const std::string file = Game() + "override/Creature.utc";
  EXPECT_EQ(HpOf(file), 12);
  EXPECT_EQ(NameStrRefOf(file), 2u) << "the new StrRef of the string appended in this run";
  EXPECT_EQ(tmp.Read("prog/backup/Creature.utc"), Creature()) << "the player's file, before the first change";

  // Lines that both passes produce alike. The blank Tag and the unknown Missing bring warnings but
  // no change, which is why the count is 2 of four instructions. Headings use the name from the
  // list, field lines the name found on disk.
  const std::vector<std::string> oneFile = {
      Install("Modifying file \"creature.utc\" found in Override folder..."),
      Install("Modifying GFF file creature.utc..."),
      Debug("Added value \"12\" to field \"Hp\" in Creature.utc."),
      Warning("Blank value encountered for GFF field label Tag, skipping..."),
      Debug("Added value \"2\" to field \"LocName(strref)\" in Creature.utc."),
      Warning("Unable to find a field label matching \"Missing\" in Creature.utc, skipping..."),
  };
  // No install path line is expected after the heading, unlike in the runs below that have no
  // TLKList.
  std::vector<std::string> expected = {Install("Modifying GFF format files...")};
  expected.insert(expected.end(), oneFile.begin(), oneFile.end());
  // The backup line comes after the field changes and before the count: fields are changed in
  // memory first, and the player's file is copied only once there is something to save.
  expected.push_back(Install("Saving unaltered backup copy of Creature.utc file in " + Prog() + "backup/"));
  expected.push_back(Debug("Modified 2 fields in Creature.utc"));
  expected.push_back(Install("Finished updating GFF file Creature.utc"));
  expected.insert(expected.end(), oneFile.begin(), oneFile.end()); // listed again: no second backup
  expected.push_back(Debug("Modified 2 fields in Creature.utc"));
  expected.push_back(Install("Finished updating GFF file Creature.utc"));
  EXPECT_EQ(GffLines(), expected);
}

// Covers three ways for a path to miss: "hp" differs from Hp in case, Items\0\Hp leads through a
// list the creature lacks, and LocName names a localised string without saying which part of it.
// With no change made, the save and the backup are both left out.
TEST_F(GFFListTest, WhenEveryPathIsWrongTheFileIsNeitherBackedUpNorSaved) {
  WriteGame("override/c.utc", Creature());
  RunInstaller("[GFFList]\nF=c.utc\n[c.utc]\nhp=1\nItems\\0\\Hp=2\nLocName=3\n");

  EXPECT_EQ(GffLines(), (std::vector<std::string>{
                            Install("Modifying GFF format files..."),
                            Debug("Install path set to " + Game() + "."),
                            Install("Modifying file \"c.utc\" found in Override folder..."),
                            Install("Modifying GFF file c.utc..."),
                            Warning("Unable to find a field label matching \"hp\" in c.utc, skipping..."),
                            Warning("Unable to find a field label matching \"Items\\0\\Hp\" in c.utc, skipping..."),
                            Warning("Unable to find a field label matching \"LocName\" in c.utc, skipping..."),
                            Warning("No changes could be applied to GFF file c.utc."),
                        }));
  EXPECT_EQ(tmp.Read("game/override/c.utc"), Creature());
  EXPECT_FALSE(tmp.Exists("prog/backup/c.utc"));
}

TEST_F(GFFListTest, AValueTheFieldRefusesIsAWarningNamingFieldAndValueAndNoChange) {
  // The summary counts the closing "No changes could be applied" warning as well, hence 2 warnings
  // for one refused value. In the last case nothing has set 2DAMEMORY1, so the token first brings
  // an error, then stays as plain text and is refused by the integer field like "abc".
  const struct {
    std::string section;
    std::vector<std::string> lines; // after "Modifying GFF file c.utc..."
    std::string summary;
  } cases[] = {
      {"Hp=abc\n",
       {Warning("Value \"abc\" could not be set in field \"Hp\" in c.utc, skipping...")},
       "Done. Changes have been applied, but 2 warnings were encountered."},
      {"LocName(strref)=x\n",
       {Warning("Value \"x\" could not be set in field \"LocName(strref)\" in c.utc, skipping...")},
       "Done. Changes have been applied, but 2 warnings were encountered."},
      {"Hp=2DAMEMORY1\n",
       {Error("Invalid memory token 2DAMEMORY1 encountered, unable to insert a proper value in the 2da!"),
        Warning("Value \"2DAMEMORY1\" could not be set in field \"Hp\" in c.utc, skipping...")},
       "Done. Some changes may have been applied, but 1 errors and 2 warnings were encountered!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section);
    // Puts the creature back before each case, so that no result depends on the case before.
    WriteGame("override/c.utc", Creature());
    RunInstaller("[GFFList]\nF=c.utc\n[c.utc]\n" + c.section);
    std::vector<std::string> expected = {
        Install("Modifying GFF format files..."), Debug("Install path set to " + Game() + "."),
        Install("Modifying file \"c.utc\" found in Override folder..."), Install("Modifying GFF file c.utc...")};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    expected.push_back(Warning("No changes could be applied to GFF file c.utc."));
    EXPECT_EQ(GffLines(), expected);
    // The last line starts with a status label and a tab. Only the text after the tab is compared,
    // as the label is not part of the table.
    EXPECT_EQ(Shown().back().substr(Shown().back().find('\t') + 1), c.summary);
    EXPECT_EQ(tmp.Read("game/override/c.utc"), Creature());
    EXPECT_FALSE(tmp.Exists("prog/backup/c.utc"));
  }

  // Beside a value that is taken, the refused one is not counted as a change.
  WriteGame("override/c.utc", Creature());
  // Hp=12 succeeds, so the file is saved and the "No changes" warning is absent. That leaves 1
  // warning, where the refused value alone gave 2.
  RunInstaller("[GFFList]\nF=c.utc\n[c.utc]\nHp=12\nLocName(strref)=x\n");
  EXPECT_EQ(HpOf(Game() + "override/c.utc"), 12);
  EXPECT_TRUE(WasShown(Debug("Modified 1 fields in c.utc")));
  EXPECT_EQ(Shown().back(), " [STATUS - WARNING] \tDone. Changes have been applied, but 1 warnings were encountered.");
}

// The first entry copies the mod's file into the override folder, and the second finds it there
// like any existing file. It must still not be backed up, because it never belonged to the player.
TEST_F(GFFListTest, AFileCopiedFromTheModIsNeverBackedUp) {
  WriteData("c.utc", Creature());
  RunInstaller("[GFFList]\n1=c.utc\n2=c.utc\n[c.utc]\nHp=40\n");

  EXPECT_EQ(HpOf(Game() + "override/c.utc"), 40);
  EXPECT_EQ(tmp.Read("prog/kestrundata/c.utc"), Creature()) << "the mod's own copy stays as shipped";
  EXPECT_TRUE(WasShown(Install("Copying file \"c.utc\" to Override folder...")));
  EXPECT_TRUE(WasShown(Install("Modifying file \"c.utc\" found in Override folder..."))) << "the second entry";
  EXPECT_FALSE(tmp.Exists("prog/backup/c.utc"));
}

// Contrasts two failures. The bad name in entry 1 is skipped although its section exists, and
// a.utc is still patched. Entry 3 has no section and stops the list, so b.utc keeps its Hp of 7
// instead of getting 3. This makes one error and one warning in the summary.
TEST_F(GFFListTest, AMissingSectionEndsTheListAndABadNameSkipsOnlyItsEntry) {
  WriteGame("override/a.utc", Creature());
  WriteGame("override/b.utc", Creature());
  RunInstaller(
      "[GFFList]\n1=..\\a.utc\n2=a.utc\n3=nosection.utc\n4=b.utc\n"
      "[..\\a.utc]\nHp=1\n[a.utc]\nHp=2\n[b.utc]\nHp=3\n");

  EXPECT_TRUE(WasShown(Error("Invalid file name \"..\\a.utc\" encountered, skipping...")));
  EXPECT_EQ(HpOf(Game() + "override/a.utc"), 2);
  EXPECT_EQ(GffLines().back(), Warning("No instruction section found for file nosection.utc, skipping..."));
  EXPECT_EQ(tmp.Read("game/override/b.utc"), Creature()) << "entries after a missing section are not processed";
  EXPECT_EQ(Shown().back(),
            " [STATUS - ERROR] \tDone. Some changes may have been applied, but 1 errors and 1 "
            "warnings were encountered!");
}

// The section is chosen by the listed name, so Mine.utc, picked for second.utc, gets Hp=2. Log
// lines switch to the picked file's name once its fields are being changed.
TEST_F(GFFListTest, InPatcherModeThePickedFileIsChangedWhereItLiesUnderItsOwnName) {
  WriteIni(
      "[Settings]\nLogLevel=4\n[GFFList]\n1=first.utc\n2=second.utc\n"
      "[first.utc]\nHp=1\n[second.utc]\nHp=2\n");
  const std::string picked = tmp.Write("elsewhere/Mine.utc", Creature()).string();
  // Answers are used in order: the first dialog is cancelled, which skips only first.utc, and the
  // second returns the picked file.
  dialogs.OpenFileAnswers = {std::nullopt, picked};
  NewEngine().Run();

  EXPECT_EQ(HpOf(picked), 2);
  EXPECT_EQ(dialogs.OpenFileRequests.at(1).Filter, "Creature (*.utc)|*.utc");
  EXPECT_EQ(GffLines(), (std::vector<std::string>{
                            Install("Modifying GFF format files..."),
                            Warning("No valid first.utc file was opened, skipping..."),
                            Install("Modifying GFF file second.utc..."),
                            Debug("Added value \"2\" to field \"Hp\" in Mine.utc."),
                            Install("Saving unaltered backup copy of Mine.utc file in " + Prog() + "backup/"),
                            Debug("Modified 1 fields in Mine.utc"),
                            Install("Finished updating GFF file Mine.utc"),
                        }));
  EXPECT_EQ(tmp.Read("prog/backup/Mine.utc"), Creature());
}

// In all three cases an exception leaves Run before anything is saved. For the Gold cases Hp=2 has
// already been applied in memory, so unchanged bytes on disk show that a file is not written half
// patched.
TEST_F(GFFListTest, ABrokenFileOrAValueThatCannotBeConvertedEndsTheRunWithTheFileUnchanged) {
  GffBuilder withDword("UTC ");
  withDword.Root().Int("Hp", 7).Dword("Gold", 1);
  // The first file has 8 + 48 = 56 bytes, the length of a full GFF header, so the version is what
  // gets it rejected. 4294967296 is 2^32, one more than a Dword can hold, and "-" has no digits at
  // all. The log line carries the code (GFF-1), the exception text does not.
  const struct {
    std::string bytes;
    std::string section;
    std::string lastLine; // "" when the failure has no line of its own
    std::string message;
  } cases[] = {
      {"GFF V3.1" + std::string(48, '\0'), "Hp=2\n",
       Error("Invalid file version. Loaded file is not in GFF V3.2 format! (GFF-1)"),
       "Invalid file version. Loaded file is not in GFF V3.2 format!"},
      {withDword.Bytes(), "Hp=2\nGold=4294967296\n", "", "'4294967296' is not a valid integer value"},
      {withDword.Bytes(), "Hp=2\nGold=-\n", "", "'-' is not a valid integer value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    WriteGame("override/c.utc", c.bytes);
    // Format errors and conversion errors have separate types, so both are caught and compared by
    // text. A run that returns normally is a failure too.
    try {
      RunInstaller("[GFFList]\nF=c.utc\n[c.utc]\n" + c.section);
      ADD_FAILURE() << "the run went on";
    } catch (const kestrun::EGFFError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    } catch (const common::EConvertError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    // An empty lastLine means that the log ends with the change to Hp made just before the failing
    // value.
    EXPECT_EQ(Shown().back(), c.lastLine.empty() ? Debug("Added value \"2\" to field \"Hp\" in c.utc.") : c.lastLine);
    EXPECT_EQ(tmp.Read("game/override/c.utc"), c.bytes);
    EXPECT_FALSE(tmp.Exists("prog/backup/c.utc"));
  }
}

// Published mods patch hundreds of files: in their form a damaged one is a counted error line that
// skips only its entry, and the run goes on to patch the next, long texts included.
TEST_F(GFFListTest, InTheExtendedFormADamagedFileCostsOnlyItsEntry) {
  // The 5000-character comment has to survive loading and saving unchanged while Hp beside it is
  // patched.
  GffBuilder dialog("DLG ");
  dialog.Root().ExoString("Comment", std::string(5000, 'c')).Int("Hp", 1);
  // The signature and version are right, so this file gets past the version check. Its 8 + 40 = 48
  // bytes are 8 short of a full header, and the numbers in it are all ones.
  const std::string damaged = "GFF V3.2" + std::string(40, '\xFF');
  GffBuilder badIndex("UTC ");
  // The index fits into 32 bits but lies far beyond the few fields of this file. The instruction
  // S\X leads into that struct.
  badIndex.Root().Int("First", 1).Struct("S").FieldRef(4000000000u);
  WriteGame("override/damaged.utc", damaged);
  WriteGame("override/badindex.utc", badIndex.Bytes());
  WriteGame("override/talk.dlg", dialog.Bytes());
  // LookupGameFolder=0 stands before the first section header and so belongs to [Settings]. The
  // two damaged files are listed first, so talk.dlg is patched only if the run goes on after both.
  RunInstaller(
      "LookupGameFolder=0\n[GFFList]\nF0=damaged.utc\nF1=badindex.utc\nF2=talk.dlg\n"
      "[damaged.utc]\nHp=2\n[badindex.utc]\nS\\X=2\n[talk.dlg]\nHp=3\n");

  EXPECT_EQ(engine_->ErrorCount(), 2);
  const std::vector<std::string> shown = Shown();
  // Only the start of each line is compared, since the reason for the failure follows the colon.
  for (const std::string& line :
       {Error("Unable to patch GFF file damaged.utc: "), Error("Unable to patch GFF file badindex.utc: ")}) {
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const std::string& l) { return l.rfind(line, 0) == 0; }))
        << line;
  }
  EXPECT_EQ(tmp.Read("game/override/damaged.utc"), damaged);
  EXPECT_EQ(tmp.Read("game/override/badindex.utc"), badIndex.Bytes());
  kestrun::TGFFFileHandler patched;
  patched.LoadFromFile(Game() + "override/talk.dlg");
  EXPECT_EQ(patched.FindField("Hp")->As<kestrun::TGFF_SInt>()->Value, 3);
  EXPECT_EQ(patched.FindField("Comment")->As<kestrun::TGFF_CExoString>()->Chars, std::string(5000, 'c'));
}

} // namespace
