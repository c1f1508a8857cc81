/*
 * Checks the readable account of what an install changed, first for single files and then for two
 * whole folder trees. The builders make small game files in memory; the describing functions
 * compare a file's bytes before and after, with the mod's own copy as a third input, and
 * PrintChangeSummary turns the result into the text the tests compare. No install is run: the
 * states before and after are simply given. A further test nests archives to find the depth at
 * which the account stops.
 */
#include "patcher/app/ChangeSummary.h"

#include "tests/support/ErfBuilder.h"
#include "tests/support/GffBuilder.h"
#include "tests/support/SsfBuilder.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TlkBuilder.h"
#include "tests/support/TwoDABuilder.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

namespace {

using testsupport::ErfBuilder;
using testsupport::GffBuilder;
using testsupport::SsfBuilder;
using testsupport::TlkBuilder;
using testsupport::TwoDABuilder;

// Two calls with one argument changed give files that differ in just the tag or just the second
// item, so the expected text can name that single change. The name's 0xFFFFFFFF is the value for
// no talk table reference.
std::string Creature(const std::string& tag, bool secondItem) {
  GffBuilder gff("UTC ");
  gff.Root().ExoString("Tag", tag).LocString("Name", 0xFFFFFFFFu);
  testsupport::GffList& items = gff.Root().List("ItemList");
  items.Add().ResRef("InventoryRes", "w_dagger");
  if (secondItem) items.Add().ResRef("InventoryRes", "w_blade");
  return gff.Bytes();
}

testsupport::TlkEntry Spoken(std::string text, std::string sound) {
  testsupport::TlkEntry entry;
  entry.text = std::move(text);
  entry.soundResRef = std::move(sound);
  return entry;
}

// No value means that the bytes are equal, which becomes a text of its own so that the table below
// can expect it like any other result. A change is wrapped in a summary of one entry, because the
// printer takes whole summaries.
std::string Printed(const std::optional<kestrun::TFileChange>& change) {
  if (!change) return "(no change)";
  std::ostringstream out;
  kestrun::PrintChangeSummary({{*change}}, out);
  return out.str();
}

// Each format's changes as the summary prints them: what was added, changed and removed inside.
TEST(ChangeSummary, DescribesTheChangesInsideEachFormat) {
  // The starting table for several cases; in the 2DA case a column and a row are added and the
  // dagger's cost goes from 40 to 15.
  const std::string weapons =
      TwoDABuilder().Columns({"label", "cost"}).Row("0", {"Sword", "100"}).Row("1", {"Dagger", "40"}).Build();
  // The length 17 is given because the literal contains zero bytes and would otherwise end at the
  // first. It covers 9 characters of signature and version, 4 bytes of 00 00 00 20, and 4 of FF at
  // offsets 13 to 16.
  const std::string script = std::string("NCS V1.0B\0\0\0\x20\xFF\xFF\xFF\xFF", 17) + "code";
  std::string patchedScript = script;
  // Overwrites just those four FF bytes, which gives the expected line "bytes 13-16 changed" from
  // ff ff ff ff to 00 00 00 0b.
  patchedScript.replace(13, 4, std::string("\0\0\0\x0B", 4));
  // An absent `before` is a new file and an absent `after` a removed one. For a new file with a
  // mod copy, the comparison is made against that copy: the creature counts as copied from the
  // mod, and only its tag, keeper to keeper_armed, is listed as changed.
  const struct {
    const char* name;
    std::optional<std::string> before;
    std::optional<std::string> after;
    std::optional<std::string> modCopy;
    std::string printed;
  } cases[] = {
      {.name = "talk table",
       .before = TlkBuilder().Add("Hello").Add(Spoken("Bye", "bye")).Build(),
       .after = TlkBuilder().Add("Hello there").Add(Spoken("Bye", "bye2")).Add("New\tline").Build(),
       .modCopy = std::nullopt,
       .printed = "g/dialog.tlk: talk table changed\n"
                  "  StrRef 0 changed: \"Hello\" -> \"Hello there\"\n"
                  "  StrRef 1 changed\n"
                  "    sound: \"bye\" -> \"bye2\"\n"
                  "  StrRef 2 added: \"New\\tline\"\n"},
      {.name = "2DA table",
       .before = weapons,
       .after = TwoDABuilder()
                    .Columns({"label", "cost", "rarity"})
                    .Row("0", {"Sword", "100", "common"})
                    .Row("1", {"Dagger", "15", "rare"})
                    .Row("2", {"Blade", "151", "common"})
                    .Build(),
       .modCopy = std::nullopt,
       .printed = "g/dialog.tlk: 2DA table changed\n"
                  "  column rarity added\n"
                  "    row 0: \"common\"\n"
                  "    row 1: \"rare\"\n"
                  "  row 1 changed\n"
                  "    cost: \"40\" -> \"15\"\n"
                  "  row 2 added\n"
                  "    row label: \"2\"\n"
                  "    label: \"Blade\"\n"
                  "    cost: \"151\"\n"
                  "    rarity: \"common\"\n"},
      {.name = "archive: resources added, changed (with their own changes) and removed",
       .before = ErfBuilder()
                     .Add("keeper", 2027, Creature("keeper", false))
                     .Add("keeper", 2060, SsfBuilder().Set(6, 9).Build())
                     .Add("old", 3000, "layout")
                     .Build(),
       .after = ErfBuilder()
                    .Add("keeper", 2027, Creature("keeper_armed", true))
                    .Add("keeper", 2060, SsfBuilder().Set(6, 9).Set(7, 11).Build())
                    .Add("shrine", 2044, "placeable")
                    .Build(),
       .modCopy = std::nullopt,
       .printed = "g/dialog.tlk: archive changed\n"
                  "  keeper.utc changed\n"
                  "    Tag: \"keeper\" -> \"keeper_armed\"\n"
                  "    ItemList\\1\\InventoryRes added: \"w_blade\"\n"
                  "  keeper.ssf changed\n"
                  "    Selected 2: \"none\" -> \"11\"\n"
                  "  shrine.utp added\n"
                  "  old.lyt removed\n"},
      {.name = "a new file told apart from the mod's copy it came from",
       .before = std::nullopt,
       .after = Creature("keeper_armed", false),
       .modCopy = Creature("keeper", false),
       .printed = "g/dialog.tlk: GFF file copied from the mod\n"
                  "  Tag changed: \"keeper\" -> \"keeper_armed\"\n"},
      {.name = "a patched script: the bytes that changed",
       .before = std::nullopt,
       .after = patchedScript,
       .modCopy = script,
       .printed = "g/dialog.tlk: file copied from the mod\n"
                  "  bytes 13-16 changed: \"ff ff ff ff\" -> \"00 00 00 0b\"\n"},
      {.name = "a file replaced",
       .before = "old picture",
       .after = "new pictures",
       .modCopy = std::nullopt,
       .printed = "g/dialog.tlk: file replaced\n"},
      {.name = "a file replaced by the mod's copy",
       .before = weapons,
       .after = script,
       .modCopy = script,
       .printed = "g/dialog.tlk: file replaced by the mod's copy\n"},
      {.name = "a new file the mod does not hold",
       .before = std::nullopt,
       .after = weapons,
       .modCopy = std::nullopt,
       .printed = "g/dialog.tlk: 2DA table added\n"},
      {.name = "a removed file",
       .before = weapons,
       .after = std::nullopt,
       .modCopy = std::nullopt,
       .printed = "g/dialog.tlk: 2DA table removed\n"},
      {.name = "a damaged file",
       .before = weapons,
       .after = weapons.substr(0, 12),
       .modCopy = std::nullopt,
       .printed = "g/dialog.tlk: 2DA table changed (its content cannot be compared: "},
      {.name = "the same bytes",
       .before = weapons,
       .after = weapons,
       .modCopy = std::nullopt,
       .printed = "(no change)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The path is g/dialog.tlk in each case, so the kind named in the text, such as 2DA table or
    // archive, comes from the content and not from the extension.
    const std::string printed = Printed(kestrun::DescribeFileChange("g/dialog.tlk", c.before, c.after, c.modCopy));
    // Just the beginning is compared, because the damaged file's text goes on with a reason that
    // the case leaves open. The full text is printed on failure.
    EXPECT_EQ(printed.substr(0, c.printed.size()), c.printed) << printed;
  }
}

// An archive inside an archive inside ... is told a few levels deep and no further, whatever depth
// the file's data gives.
TEST(ChangeSummary, ArchivesInsideArchivesAreToldAFewLevelsDeep) {
  std::string before = Creature("keeper", false);
  std::string after = Creature("keeper_armed", false);
  // Wraps both versions six times under equal names, level0 innermost and level5 outermost, so the
  // tag deep inside is the one real difference. The entries are typed as creatures although they
  // hold archives, so they have to be recognised by their bytes.
  for (int level = 0; level < 6; ++level) {
    const std::string name = "level" + std::to_string(level);
    before = ErfBuilder().Add(name, 2027, before).Build();
    after = ErfBuilder().Add(name, 2027, after).Build();
  }
  // Four of the six levels are named, level5 to level2; level1, level0 and the changed tag are
  // left out.
  EXPECT_EQ(Printed(kestrun::DescribeFileChange("g/nested.mod", before, after, std::nullopt)),
            "g/nested.mod: archive changed\n"
            "  level5.utc changed\n"
            "    level4.utc\n"
            "      level3.utc\n"
            "        level2.utc\n");
}

// A tree's changes: new folders and files, the mod's copies found whatever their letter case, and
// what the run left alone not listed.
TEST(ChangeSummary, ComparesTwoTreesAtTheGivenPaths) {
  // The tree after the run has a longer talk table, an untouched text file and a new picture. The
  // mod's copy of the picture is named in capitals and has the same bytes.
  testsupport::TempFolder tmp;
  tmp.Write("before/dialog.tlk", TlkBuilder().Add("Hello").Build());
  tmp.Write("before/same.txt", "same");
  tmp.Write("after/dialog.tlk", TlkBuilder().Add("Hello").Add("Appended").Build());
  tmp.Write("after/same.txt", "same");
  tmp.Write("after/override/icon.tga", "picture");
  tmp.Write("data/ICON.TGA", "picture");
  // The third argument lists the paths to compare, here whatever lies in the later tree. "/game"
  // replaces the temporary folder in the printed paths, and the last argument is the folder
  // searched for the mod's copies.
  const kestrun::TChangeSummary summary =
      kestrun::DescribeTreeChanges(tmp.Path() / "before", tmp.Path() / "after",
                                   kestrun::EntriesBelow(tmp.Path() / "after"), "/game", tmp.Path() / "data");
  std::ostringstream out;
  kestrun::PrintChangeSummary(summary, out);
  // same.txt is missing because its bytes did not change. References count from 0, so the second
  // string is StrRef 1, and the new folder is told before the file in it.
  EXPECT_EQ(out.str(),
            "/game/dialog.tlk: talk table changed\n"
            "  StrRef 1 added: \"Appended\"\n"
            "/game/override: folder created\n"
            "/game/override/icon.tga: file copied from the mod\n");
}

} // namespace
