#include "patcher/instructions/Instructions.h"

#include "common/IniFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kestrun::TEntry;

kestrun::TInstructions Parsed(const std::string& text) { return kestrun::Parse(common::IniFile::Parse(text)); }

// The tables in list order, each with its modifier keys in the order written (a repeated key with
// its first value), and a table whose section is missing with none.
TEST(Instructions, TablesKeepTheirModifiersInOrder) {
  const kestrun::TInstructions parsed = Parsed(
      "[2DAList]\nTable0=weapons.2da\nTable1=armor.2da\n"
      "[weapons.2da]\nChangeRow0=cheaper\nAddRow0=blade\nChangeRow0=other\nbogus=x\n");
  ASSERT_EQ(parsed.Tables.size(), 2u);
  EXPECT_EQ(parsed.Tables[0].Key, "Table0");
  EXPECT_EQ(parsed.Tables[0].File, "weapons.2da");
  EXPECT_EQ(parsed.Tables[0].Modifiers,
            (std::vector<TEntry>{
                {"ChangeRow0", "cheaper"}, {"AddRow0", "blade"}, {"ChangeRow0", "cheaper"}, {"bogus", "x"}}));
  EXPECT_EQ(parsed.Tables[1].File, "armor.2da");
  EXPECT_TRUE(parsed.Tables[1].Modifiers.empty());
}

// A binary patch replaces its file only for a true "replacefile" written first and followed by
// another key.
TEST(Instructions, AHackFileIsReplacedOnlyByAFirstReplacefileWithMoreKeys) {
  const struct {
    const char* name;
    std::string section;
    bool replace;
  } cases[] = {
      {.name = "first, then an offset", .section = "ReplaceFile=1\n13=7\n", .replace = true},
      {.name = "first but alone", .section = "replacefile=1\n", .replace = false},
      {.name = "first but false", .section = "replacefile=0\n13=7\n", .replace = false},
      {.name = "after an offset", .section = "13=7\nreplacefile=1\n", .replace = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const kestrun::TInstructions parsed = Parsed("[HACKList]\nScript0=reward.ncs\n[reward.ncs]\n" + c.section);
    ASSERT_EQ(parsed.HackFiles.size(), 1u);
    EXPECT_EQ(parsed.HackFiles[0].File, "reward.ncs");
    EXPECT_EQ(parsed.HackFiles[0].ReplaceFile, c.replace);
  }
}

// A sound set's slots without its placement keys; a "Replace" key and a missing section told apart.
TEST(Instructions, SoundSetsKeepTheirSlotsWithoutPlacementKeys) {
  const kestrun::TInstructions parsed = Parsed(
      "[SSFList]\nFile0=keeper.ssf\nreplace1=guard.ssf\n"
      "[keeper.ssf]\n!Destination=modules\\harbor.mod\nDeath=StrRef1\n!Other=x\nBattlecry 1=7\n");
  ASSERT_EQ(parsed.SoundSets.size(), 2u);
  EXPECT_FALSE(parsed.SoundSets[0].ReplaceByList);
  EXPECT_TRUE(parsed.SoundSets[0].SectionFound);
  EXPECT_EQ(parsed.SoundSets[0].Slots, (std::vector<TEntry>{{"Death", "StrRef1"}, {"Battlecry 1", "7"}}));
  EXPECT_TRUE(parsed.SoundSets[1].ReplaceByList);
  EXPECT_FALSE(parsed.SoundSets[1].SectionFound);
}

TEST(Instructions, SettingsAndFormAreReadWithTheLists) {
  const kestrun::TInstructions early = Parsed("[Settings]\nLogLevel=4\n");
  EXPECT_EQ(early.Settings.LogLevel, 4);
  EXPECT_FALSE(early.ExtendedForm);
  EXPECT_TRUE(Parsed("[Settings]\nLookupGameNumber=2\n").ExtendedForm);
}

} // namespace
