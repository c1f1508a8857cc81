/*
 * Runs whole installs whose [SSFList] changes sound sets and then reads the saved files back. A
 * test puts the player's files in the game folder and the mod's in the data folder, passes the
 * lists as INI text to RunInstaller, and checks slots, backups, log lines and the error and
 * warning counts. The entries name slots whose values are plain StrRefs or tokens filled by
 * earlier lists, so the sound sets depend on the talk table and 2DA steps running before them.
 * Sound sets are found in override or, with a destination key, inside an archive.
 */
#include "patcher/formats/UERFFile.h"
#include "patcher/formats/USSFFile.h"
#include "tests/patcher_engine/EngineFixture.h"
#include "tests/support/ErfBuilder.h"
#include "tests/support/SsfBuilder.h"
#include "tests/support/TlkBuilder.h"
#include "tests/support/TwoDABuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using enginetest::Debug;
using enginetest::EngineTest;
using enginetest::Error;
using enginetest::Install;
using enginetest::Warning;
using testsupport::SsfBuilder;

// The resource type under which the archive test both adds and looks up sound sets.
constexpr uint16_t kSsf = 2060;
// The value of a slot without a string. Writing 4294967295 in a list stores the same value.
constexpr uint32_t kNone = kestrun::kSSFNoStrRef;
// Slots by their place in the game's table.
constexpr size_t kBattlecry1 = 0;
constexpr size_t kSelected1 = 6;
constexpr size_t kPain1 = 12;
constexpr size_t kDeath = 15;
constexpr size_t kPickLockDone = 24;
constexpr size_t kPoisoned = 27;

// Parses the saved bytes afresh, so a check sees what was written and not the state of the engine.
uint32_t SlotOf(const std::string& bytes, size_t slot) {
  kestrun::TSSFFile soundSet;
  soundSet.LoadFromBytes(bytes);
  return soundSet.StrRef(slot);
}

class SSFListTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The two strings have the StrRefs 0 and 1, so the first string a mod appends gets 2.
    WriteGame("dialog.tlk", testsupport::TlkBuilder().Add("A").Add("B").Build());
  }

  // Returns the engine after the run, so that a test can still read its error and warning counts.
  kestrun::TKestrun& RunInstaller(const std::string& lists) {
    kestrun::TKestrun& engine = NewInstaller(lists);
    engine.Run();
    return engine;
  }

  uint32_t OverrideSlot(const std::string& file, size_t slot) const {
    return SlotOf(tmp.Read("game/override/" + file), slot);
  }

  // Gives the place of the first equal line among those shown, or the number of shown lines when
  // there is none. A caller has to rule out that second case itself.
  size_t PositionOf(const std::string& line) const {
    const std::vector<std::string> shown = Shown();
    return static_cast<size_t>(std::find(shown.begin(), shown.end(), line) - shown.begin());
  }
};

TEST_F(SSFListTest, ThePlayersSoundSetIsPatchedBySlotNamesAndTokensBackedUpOnceAndSaved) {
  // The two bytes after the table are there to show that a save keeps what the engine does not
  // interpret.
  const std::string original = SsfBuilder().Set(kBattlecry1, 100).Set(kDeath, 200).After("xy").Build();
  WriteGame("override/guard.ssf", original);
  WriteData("append.tlk", testsupport::TlkBuilder().Add("Hya!").Build());

  // The file is listed twice, so its section is worked twice, but the second round must find the
  // backup already made. The slot names differ in letter case from the usual spelling and must
  // still match.
  kestrun::TKestrun& engine = RunInstaller(
      "[TLKList]\nStrRef1=0\n"
      "[SSFList]\nFile0=guard.ssf\nFile1=guard.ssf\n"
      "[guard.ssf]\nbattlecry 1=StrRef1\nPICK LOCK DONE=77\nPoisoned=4294967295\n");
  const std::string saved = tmp.Read("game/override/guard.ssf");
  // StrRef1 stands for entry 0 of append.tlk, which lands behind the two existing strings and so
  // becomes 2.
  EXPECT_EQ(SlotOf(saved, kBattlecry1), 2u);
  EXPECT_EQ(SlotOf(saved, kPickLockDone), 77u);
  EXPECT_EQ(SlotOf(saved, kPoisoned), kNone);
  // No key names this slot, so it keeps its old value.
  EXPECT_EQ(SlotOf(saved, kDeath), 200u);
  EXPECT_EQ(saved.substr(saved.size() - 2), "xy") << "bytes the handler does not interpret are kept";
  EXPECT_EQ(tmp.Read("prog/backup/guard.ssf"), original);
  const std::vector<std::string> shown = Shown();
  EXPECT_EQ(std::count(shown.begin(), shown.end(),
                       Install("Saving unaltered backup copy of guard.ssf file in " + Prog() + "backup/")),
            1);
  for (const std::string& line :
       {Install("Modifying sound set files..."), Install("Modifying file \"guard.ssf\" found in Override folder..."),
        Debug("Set sound slot \"battlecry 1\" to StrRef 2 in guard.ssf."), Debug("Modified 3 slots in guard.ssf"),
        Install("Finished updating sound set guard.ssf")}) {
    EXPECT_TRUE(WasShown(line)) << line;
  }
  EXPECT_EQ(engine.ErrorCount() + engine.WarningCount(), 0);
}

// "Replace" keys, like "!ReplaceFile=1", put the mod's copy in place of the player's (backed up) first;
// "File" keys patch the player's copy, or the mod's when the player has none.
TEST_F(SSFListTest, ReplaceKeysPutTheModsCopyFirstAndFileKeysPatchThePlayers) {
  const struct {
    const char* name;
    bool playerHasOne;
    std::string lists;
    // Shows which copy was patched: 11 comes from the player's file, 22 from the mod's.
    uint32_t selected1;
    bool backedUp;
  } cases[] = {
      {"File key", true, "[SSFList]\nFile0=guard.ssf\n[guard.ssf]\nDeath=5\n", 11, true},
      {"Replace key", true, "[SSFList]\nReplace0=guard.ssf\n[guard.ssf]\nDeath=5\n", 22, true},
      {"!ReplaceFile", true, "[SSFList]\nFile0=guard.ssf\n[guard.ssf]\n!ReplaceFile=1\nDeath=5\n", 22, true},
      {"no player's copy", false, "[SSFList]\nFile0=guard.ssf\n[guard.ssf]\nDeath=5\n", 22, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Leftovers would spoil the next case: the last one needs a game without a player's copy, and
    // an old backup would be kept instead of a new one.
    std::filesystem::remove_all(tmp.Path() / "game/override");
    std::filesystem::remove_all(tmp.Path() / "prog/backup");
    const std::string players = SsfBuilder().Set(kSelected1, 11).Build();
    if (c.playerHasOne) WriteGame("override/guard.ssf", players);
    WriteData("guard.ssf", SsfBuilder().Set(kSelected1, 22).Build());
    RunInstaller(c.lists);
    EXPECT_EQ(OverrideSlot("guard.ssf", kSelected1), c.selected1);
    EXPECT_EQ(OverrideSlot("guard.ssf", kDeath), 5u);
    EXPECT_EQ(tmp.Exists("prog/backup/guard.ssf"), c.backedUp);
    // Reading a missing file gives an empty text here, which is what the case without a backup
    // expects.
    EXPECT_EQ(tmp.Read("prog/backup/guard.ssf"), c.backedUp ? players : "");
  }
}

TEST_F(SSFListTest, ASoundSetInsideAnArchiveIsPatchedThereAndTheArchiveBackedUpWhole) {
  const std::string original = testsupport::ErfBuilder()
                                   .Add("keeper", kSsf, SsfBuilder().Set(kBattlecry1, 1).Build())
                                   .Add("area01", 2012, "area bytes")
                                   .Build();
  WriteGame("modules/x.mod", original);
  WriteData("newcomer.ssf", SsfBuilder().Set(kBattlecry1, 8).Build());

  // The section name keeper_sounds is only a label, and !Filename names the resource to patch.
  // "modules\\x.mod" and "Modules/X.mod" must lead to the same archive despite slash and letter
  // case.
  kestrun::TKestrun& engine = RunInstaller(
      "[SSFList]\nFile0=keeper_sounds\nReplace0=newcomer.ssf\n"
      "[keeper_sounds]\n!Destination=modules\\x.mod\n!Filename=keeper.ssf\nSelected 1=9\n"
      "[newcomer.ssf]\n!Destination=Modules/X.mod\nDeath=3\n");
  kestrun::TERFFile archive;
  archive.LoadFromFile(Game() + "modules/x.mod");
  // These two must stop the test when they fail, since the lines below dereference the results.
  ASSERT_NE(archive.Find("keeper", kSsf), nullptr);
  ASSERT_NE(archive.Find("newcomer", kSsf), nullptr);
  EXPECT_EQ(SlotOf(archive.Find("keeper", kSsf)->data, kSelected1), 9u);
  // The old value 1 survives, so the resource in the archive was patched and not exchanged.
  EXPECT_EQ(SlotOf(archive.Find("keeper", kSsf)->data, kBattlecry1), 1u);
  // The 8 comes from the mod's file and the 3 from the list: newcomer.ssf was first added to the
  // archive and then patched there.
  EXPECT_EQ(SlotOf(archive.Find("newcomer", kSsf)->data, kBattlecry1), 8u);
  EXPECT_EQ(SlotOf(archive.Find("newcomer", kSsf)->data, kDeath), 3u);
  EXPECT_EQ(archive.Find("area01", 2012)->data, "area bytes");
  // Two entries changed the archive, yet the backup is its state before the first of them.
  EXPECT_EQ(tmp.Read("prog/backup/x.mod"), original);
  // An entry with a destination must not leave a copy in override as well.
  EXPECT_FALSE(tmp.Exists("game/override/keeper.ssf"));
  EXPECT_TRUE(WasShown(Install("Finished updating sound set keeper.ssf in modules\\x.mod")));
  EXPECT_TRUE(WasShown(Install("Copying file \"newcomer.ssf\" to Modules/X.mod...")));
  EXPECT_EQ(engine.ErrorCount() + engine.WarningCount(), 0);
}

// A bad key costs itself, a damaged sound set or a missing section its entry: one warning or error
// line each, and the rest of the list is still worked.
TEST_F(SSFListTest, BadInputIsALineEachAndSkipsOnlyItself) {
  // Built with an entry count of 27, which the reader refuses as damaged.
  const std::string broken = SsfBuilder().EntryCount(27).Build();
  const struct {
    const char* name;
    // These entries stand before guard.ssf in the list, so the later checks on it prove that the
    // run went on after the bad one.
    std::string entriesBefore;
    std::string badLines;
    std::string moreSections;
    // Only the start of the line is compared, because the message for a damaged file goes on with
    // the reader's own details.
    std::string linePrefix;
  } cases[] = {
      {"unknown slot", "", "Battlecry 7=1\n", "",
       Warning("Unknown sound slot \"Battlecry 7\" in section [guard.ssf], skipping...")},
      {"word", "", "Pain 1=loud\n", "",
       Warning("Invalid value \"loud\" for sound slot \"Pain 1\" in section [guard.ssf], a StrRef is expected. "
               "Skipping...")},
      {"sign", "", "Pain 1=-1\n", "",
       Warning("Invalid value \"-1\" for sound slot \"Pain 1\" in section [guard.ssf], a StrRef is expected. "
               "Skipping...")},
      {"beyond 32 bits", "", "Pain 1=4294967296\n", "",
       Warning("Invalid value \"4294967296\" for sound slot \"Pain 1\" in section [guard.ssf], a StrRef is "
               "expected. Skipping...")},
      {"blank", "", "Pain 1=\n", "",
       Warning("Invalid value \"\" for sound slot \"Pain 1\" in section [guard.ssf], a StrRef is expected. "
               "Skipping...")},
      {"damaged sound set", "File0=broken.ssf\n", "", "[broken.ssf]\nDeath=1\n",
       Error("Unable to read sound set broken.ssf: ")},
      {"missing section", "File0=unlisted.ssf\n", "", "",
       Warning("No instruction section found for file unlisted.ssf")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for each case, so that all slots start empty and Pain 1 can be checked for
    // having stayed so.
    WriteGame("override/guard.ssf", SsfBuilder().Build());
    WriteGame("override/broken.ssf", broken);
    kestrun::TKestrun& engine = RunInstaller("[SSFList]\n" + c.entriesBefore +
                                             "File9=guard.ssf\n[guard.ssf]\nDeath=5\n" + c.badLines + c.moreSections);
    const std::vector<std::string> shown = Shown();
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                            [&](const std::string& line) { return line.rfind(c.linePrefix, 0) == 0; }));
    // Exactly one line in total: a bad key must not be reported twice or cause a follow-up error.
    EXPECT_EQ(engine.ErrorCount() + engine.WarningCount(), 1);
    EXPECT_EQ(OverrideSlot("guard.ssf", kDeath), 5u);
    // A refused value must not reach the slot in part. 4294967296, for example, is one beyond the
    // 32-bit range and would become 0 if it were cut down.
    EXPECT_EQ(OverrideSlot("guard.ssf", kPain1), kNone);
    // The damaged file must stay as it was, byte for byte.
    EXPECT_EQ(tmp.Read("game/override/broken.ssf"), broken);
  }
}

// The sound sets come last, so a slot can take what any earlier list made: a new 2DA row's index,
// a string appended or replaced in the talk table.
TEST_F(SSFListTest, TheSoundSetListRunsLastAndSeesWhatEveryEarlierListMade) {
  // The rows 0 and 1 exist, so the row added by the mod gets index 2. That index passes through
  // 2DAMEMORY1 into the Death slot.
  WriteGame("override/t.2da", testsupport::TwoDABuilder().Columns({"label"}).Row("0", {"a"}).Row("1", {"b"}).Build());
  WriteGame("override/guard.ssf", SsfBuilder().Build());
  WriteData("fixes.tlk", testsupport::TlkBuilder().Add("fix").Build());
  WriteData("x.ncs", std::string(8, '\0'));
  WriteData("readme.txt", "read me");

  RunInstaller(
      "[TLKList]\nReplace0=fixes.tlk\n[fixes.tlk]\n1=0\n"
      "[InstallList]\ninstall_game=.\\\n[install_game]\nFile0=readme.txt\n"
      "[2DAList]\nTable0=t.2da\n[t.2da]\nAddRow0=new_row\n[new_row]\nlabel=c\n2DAMEMORY1=RowIndex\n"
      "[GFFList]\nFile0=none.utc\n"
      "[HACKList]\nScript0=x.ncs\n[x.ncs]\n0=1\n"
      "[SSFList]\nFile0=guard.ssf\n[guard.ssf]\nDeath=2DAMEMORY1\n");
  EXPECT_EQ(OverrideSlot("guard.ssf", kDeath), 2u);
  // One line that each list logs, in the order in which the lists are expected to run.
  const std::vector<size_t> order = {
      PositionOf(Install("Replacing strings in TLK file " + Game() + "dialog.tlk")),
      PositionOf(Install("Installing unmodified files...")),
      PositionOf(Install("Updated 2DA file " + Game() + "override/t.2da.")),
      PositionOf(Install("Modifying GFF format files...")),
      PositionOf(Install("Modifying binary files...")),
      PositionOf(Install("Modifying sound set files...")),
  };
  // A line that was not shown would have the position size(). The last position is below that and
  // the order is rising, so together the two checks prove that all six lines were shown.
  EXPECT_LT(order.back(), Shown().size());
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

} // namespace
