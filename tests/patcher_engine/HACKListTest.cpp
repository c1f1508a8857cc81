/*
 * Runs the patcher engine over HACKList instructions, which write 32-bit numbers at given byte
 * offsets of a file, and checks the resulting bytes, backups and log lines. Script gives a file in
 * which each position has its own byte, and With computes the expected result, so a write at a
 * wrong place shows up in the comparison. RunInstaller lets the engine find or copy files in a
 * game folder, while RunPatcher feeds it files through prepared dialog answers. Both store their
 * inputs before the run, because the engine reads them during Run.
 */
#include "common/Errors.h"
#include "common/FileHelpers.h"
#include "tests/patcher_engine/EngineFixture.h"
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
using testsupport::TlkBuilder;

// 20 distinct bytes: 0x41 'A' to 0x54 'T'.
std::string Script() { return "ABCDEFGHIJKLMNOPQRST"; }

// `original` with `replacement` written over it at `offset` (lengthened as needed).
std::string With(std::string original, size_t offset, const std::string& replacement) {
  // Padding comes first because replace throws when the offset lies beyond the end. Four bytes at
  // offset 18 of a 20-byte text need 22, so two zero bytes are added and then overwritten.
  if (offset + replacement.size() > original.size()) original.resize(offset + replacement.size(), '\0');
  original.replace(offset, replacement.size(), replacement);
  return original;
}

// Offers both ways to run the engine, so that a test states just its lists and, in patcher mode,
// the file to pick.
class HACKListTest : public EngineTest {
protected:
  // An installer-mode run of `lists` on a game folder with a talk table.
  void RunInstaller(const std::string& lists) {
    // With two strings in the table, strings appended by the run get StrRefs from 2 upwards.
    WriteGame("dialog.tlk", TlkBuilder().Add("A").Add("B").Build());
    NewInstaller(lists).Run();
  }
  // A patcher-mode run of `lists` in which the open-file dialog answers with `picked` (after a
  // talk table for the strings of "append.tlk" when `withStrings`).
  void RunPatcher(const std::string& lists, const std::string& picked, bool withStrings = false) {
    WriteIni("[Settings]\nLogLevel=4\n" + lists);
    dialogs.OpenFileAnswers = {picked};
    // The talk table is asked for before the file to patch, so its answer has to go to the front
    // of the queue. In the other order the engine would get the script as its talk table.
    if (withStrings) {
      WriteData("append.tlk", TlkBuilder().Add("new").Build());
      dialogs.OpenFileAnswers.push_front(tmp.Write("scripts/dialog.tlk", TlkBuilder().Add("A").Build()).string());
    }
    NewEngine().Run();
  }
};

// 258 is 0x0102, so it is stored as 00 00 01 02 in big-endian order and as 02 01 00 00 in
// little-endian order. The picked name decides, in either case of letters: act_door.bin picked for
// act_door.ncs is written little-endian.
TEST_F(HACKListTest, NumbersAreBigEndianOnlyInFilesWhoseNameEndsInNcs) {
  // The byte strings give their length of 4 because they contain zero bytes, at which a plain
  // literal would be cut off.
  const struct {
    std::string listed;
    std::string picked; // the located file's name decides
    std::string bytes;
  } cases[] = {
      {"act_door.ncs", "act_door.ncs", std::string("\x00\x00\x01\x02", 4)},
      {"act_door.ncs", "ACT_DOOR.NCS", std::string("\x00\x00\x01\x02", 4)},
      {"act_door.bin", "other.ncs", std::string("\x00\x00\x01\x02", 4)},
      {"act_door.ncs", "act_door.bin", std::string("\x02\x01\x00\x00", 4)},
      {"data.2da", "data.2da", std::string("\x02\x01\x00\x00", 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picked);
    const std::string picked = tmp.Write("scripts/" + c.picked, Script()).string();
    // Offset 16 is the last one at which four bytes still fit into the 20-byte script.
    RunPatcher("[HACKList]\n1=" + c.listed + "\n[" + c.listed + "]\n16=258\n", picked);
    EXPECT_EQ(tmp.Read("scripts/" + c.picked), With(Script(), 16, c.bytes));
    EXPECT_EQ(dialogs.OpenFileRequests.back().Title,
              "Please select the " + c.listed + " file that came with this Mod.");
    EXPECT_TRUE(WasShown(Debug("Modifying file " + c.listed + ", setting value at offset \"16\" to \"258\".")));
  }
}

// Sends good and bad pairs through one section to show that a bad pair costs only itself. The two
// unresolved tokens differ: StrRef3 is replaced by 0 and written with a warning, while 2DAMEMORY1
// stays as text and its pair is skipped.
TEST_F(HACKListTest, EveryPairIsCheckedAndThePatchedFileIsBackedUpAndWrittenOnce) {
  const std::string picked = tmp.Write("scripts/mine.ncs", Script()).string();
  // Makes the script read-only, so the run has to lift that before it can write. The check further
  // down expects the patched file to be writable.
  std::filesystem::permissions(picked, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
  RunPatcher(
      "[HACKList]\n1=a.nc\n2=go_open.ncs\n"
      "[go_open.ncs]\n0=1\n20=5\n18=StrRef3\n-1=7\n4=0x10\n8=\n12=2DAMEMORY1\n2damemory=1\n",
      picked);

  // The backup line stands before the first pair and appears once, however many pairs follow. The
  // value 0x10 is refused because numbers must be decimal.
  EXPECT_EQ(ShownUpToSummary(Install("Modifying binary files...")),
            (std::vector<std::string>{
                Install("Modifying binary files..."),
                Debug("Modifying binary file \"go_open.ncs\"..."),
                Install("Saving unaltered backup copy of mine.ncs in " + Prog() + "backup/."),
                Debug("Modifying file go_open.ncs, setting value at offset \"0\" to \"1\"."),
                Warning("Warning! Encountered StrRef token \"StrRef3\" in modifier list that was not present in the "
                        "TLKList! Value set to StrRef #0."),
                Debug("Modifying file go_open.ncs, setting value at offset \"18\" to \"0\"."),
                Warning("Invalid offset(-1) or value(7) modifier for file go_open.ncs. Skipping..."),
                Warning("Invalid offset(4) or value(0x10) modifier for file go_open.ncs. Skipping..."),
                Warning("Invalid offset(8) or value() modifier for file go_open.ncs. Skipping..."),
                Error("Invalid memory token 2DAMEMORY1 encountered, unable to insert a proper value in the 2da!"),
                Warning("Invalid offset(12) or value(2DAMEMORY1) modifier for file go_open.ncs. Skipping..."),
                Warning("Invalid offset(2damemory) or value(1) modifier for file go_open.ncs. Skipping..."),
            }))
      << "a.nc (four characters) is ignored; offset 20, the file's size, is skipped without a line";
  // Two writes remain of the eight pairs: 1 at offset 0, big-endian because of the .ncs name, and
  // 0 at offset 18.
  std::string expected = With(Script(), 0, std::string("\x00\x00\x00\x01", 4));
  expected = With(expected, 18, std::string(4, '\0'));
  EXPECT_EQ(tmp.Read("scripts/mine.ncs"), expected) << "offset 18 writes four bytes and lengthens the file by two";
  EXPECT_EQ(tmp.Read("prog/backup/mine.ncs"), Script());
  EXPECT_FALSE(common::IsReadOnly(picked));
  engine_.reset(); // the run lets go of the folders it worked in
  // The folder held just mine.ncs before the run, so a count of 1 means that nothing was added.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.Path() / "scripts"), {}), 1)
      << "no temporary or lock file is left beside the script";
}

// The game's table has StrRefs 0 and 1, so "x" becomes 2 and "y" becomes 3. StrRef1=1 points to
// entry 1, which is "y", hence the 3 at offset 4. The patch goes into the copy in override, and
// the mod's file keeps its bytes.
TEST_F(HACKListTest, AStrRefTokenOfAStringAppendedInThisRunWritesItsNewStrRef) {
  WriteData("append.tlk", TlkBuilder().Add("x").Add("y").Build());
  WriteData("go_open.ncs", Script());
  RunInstaller("[TLKList]\nStrRef1=1\n[HACKList]\n1=go_open.ncs\n[go_open.ncs]\n4=StrRef1\n");
  EXPECT_EQ(tmp.Read("game/override/go_open.ncs"), With(Script(), 4, std::string("\x00\x00\x00\x03", 4)));
  EXPECT_EQ(tmp.Read("prog/kestrundata/go_open.ncs"), Script());
  EXPECT_FALSE(tmp.Exists("prog/backup/go_open.ncs")) << "the mod's own copy holds nothing of the player's";
}

// A player's file is replaced only if replacefile comes first, is not 0 and has another key after
// it. Anywhere else the key has no effect, but it must not be read as an offset either.
TEST_F(HACKListTest, ReplaceFileCountsOnlyAsTheFirstOfSeveralKeys) {
  const std::string players = "player's own script";
  // The name k.bin does not end in .ncs, so 9 is written as 09 00 00 00. In the "alone" case there
  // is no offset to apply, and the mod's file is copied as it is.
  const struct {
    const char* name;
    std::string section;
    bool playerHasOne;
    std::string result;       // the file in override afterwards
    std::string backup;       // "" when none
    std::string expectedLine; // a line the run shows
  } cases[] = {
      {"first", "replacefile=1\n0=9\n", true, With(Script(), 0, std::string("\x09\x00\x00\x00", 4)), players,
       Install("Updating and replacing file k.bin in Override folder...")},
      {"first, 0", "ReplaceFile=0\n0=9\n", true, players, "",
       Warning("A file named \"k.bin\" already exists in the Override folder. Skipping...")},
      {"second", "0=9\nreplacefile=1\n", true, players, "",
       Warning("A file named \"k.bin\" already exists in the Override folder. Skipping...")},
      {"second, fresh", "0=9\nREPLACEFILE=1\n", false, With(Script(), 0, std::string("\x09\x00\x00\x00", 4)), "",
       Install("Copying file k.bin to Override folder...")},
      {"alone", "replacefile=1\n", false, Script(), "", Install("Copying file k.bin to Override folder...")},
      {"alone, already there", "replacefile=1\n", true, players, "",
       Warning("A file named \"k.bin\" already exists in the Override folder. Skipping...")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both folders are removed for each case. A k.bin left in override would turn the fresh case
    // into an existing one, and an old backup would be taken for a new one.
    std::filesystem::remove_all(tmp.Path() / "game");
    std::filesystem::remove_all(tmp.Path() / "prog/backup");
    WriteData("k.bin", Script());
    if (c.playerHasOne) WriteGame("override/k.bin", players);
    RunInstaller("[HACKList]\n1=k.bin\n[k.bin]\n" + c.section);
    EXPECT_EQ(tmp.Read("game/override/k.bin"), c.result);
    // An empty text stands for a backup that does not exist.
    EXPECT_EQ(tmp.Read("prog/backup/k.bin"), c.backup);
    EXPECT_TRUE(WasShown(c.expectedLine));
    for (const std::string& line : Shown()) {
      EXPECT_EQ(line.find("Invalid offset"), std::string::npos) << "replacefile is never taken for an offset";
      EXPECT_EQ(line.find("Saving unaltered"), std::string::npos) << "a replaced file is backed up silently";
    }
  }
}

// The bad name is rejected although it has a section with a valid pair. For none.ncs the missing
// offsets are noticed before any search for the file, so no folder is asked for.
TEST_F(HACKListTest, ASectionWithoutKeysOrAFileNameThatIsNotPlainIsSkipped) {
  RunInstaller("[HACKList]\n1=..\\evil.ncs\n2=none.ncs\n[..\\evil.ncs]\n0=1\n");
  EXPECT_EQ(ShownUpToSummary(Install("Modifying binary files...")),
            (std::vector<std::string>{
                Install("Modifying binary files..."),
                Error("Invalid file name \"..\\evil.ncs\" encountered, skipping..."),
                Debug("Modifying binary file \"none.ncs\"..."),
                Warning("No offsets found for file none.ncs, skipping..."),
            }));
  EXPECT_TRUE(dialogs.FolderTitles.empty()) << "nothing was located";
}

// Unlike 0x10 or a blank, which only skip their pair, digits too large for the type throw and end
// the run. The pair 0=1 is already logged by then, yet the file keeps its bytes, so pairs reach
// the disk only after the last one has been handled.
TEST_F(HACKListTest, ANumberBeyond32BitsEndsTheRunAndLeavesTheFileAsItWas) {
  // 2147483648 is 2^31, one more than a signed 32-bit value can hold, and 4294967296 is 2^32, used
  // as an offset. In the last case the number inside the StrRef token is too large.
  const struct {
    std::string lists;
    std::string message;
  } cases[] = {
      {"[k.ncs]\n0=1\n4=2147483648\n", "'2147483648' is not a valid integer value"},
      {"[k.ncs]\n0=1\n4294967296=1\n", "'4294967296' is not a valid integer value"},
      {"[TLKList]\nStrRef1=0\n[k.ncs]\n0=1\n4=StrRef99999999999\n", "'99999999999' is not a valid integer value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string picked = tmp.Write("scripts/k.ncs", Script()).string();
    try {
      // The case with a TLKList also needs a talk table and strings to append, so the flag is
      // taken from the section's presence in the text.
      RunPatcher("[HACKList]\n1=k.ncs\n" + c.lists, picked, c.lists.find("[TLKList]") != std::string::npos);
      ADD_FAILURE() << "the run went on";
    } catch (const common::EConvertError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(tmp.Read("scripts/k.ncs"), Script()) << "not even the first pair is written";
    EXPECT_EQ(Shown().back(), Debug("Modifying file k.ncs, setting value at offset \"0\" to \"1\"."));
  }
  // 2147483647 is the largest value accepted and comes out as 7F FF FF FF. These bytes contain no
  // zero, so the literal needs no explicit length.
  const std::string picked = tmp.Write("scripts/k.ncs", Script()).string();
  RunPatcher("[HACKList]\n1=k.ncs\n[k.ncs]\n0=2147483647\n", picked);
  EXPECT_EQ(tmp.Read("scripts/k.ncs"), With(Script(), 0, "\x7F\xFF\xFF\xFF"));
}

} // namespace
