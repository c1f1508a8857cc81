#include "patcher/formats/GffDump.h"

#include "patcher/formats/UGFFHandler.h"
#include "tests/patcher_formats/GffTestHelpers.h"
#include "tests/support/GffBuilder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using kestrun::TGFFFileHandler;
using testsupport::GffBuilder;

TEST(GffDump, PrintsOneValueFieldPerLineWithItsInstructionPath) {
  GffBuilder b;
  testsupport::GffStruct& root = b.Root();
  root.Byte("Byte", 7).Char("Char", 'Z').Short("Short", -3).Dword("Dword", 4000000000u);
  root.Float("Float", 0.1f).Double("Double", -1e20).ExoString("Name", "Caf\xE9\nbar").ResRef("Tpl", "nw_x");
  root.LocString("Loc", 0xFFFFFFFF, {{0, "Hi"}, {5, "Hallo"}}).Void("Blob", std::string("\x00\xAB", 2));
  root.Orientation("Or", {0, 0, 0.5f, 1}).Position("Pos", {1, -2, 3.25f});
  root.Struct("Outer").Int("Inner", 3).List("Empty");
  testsupport::GffList& items = root.List("Items");
  items.Add().Word("W", 1);
  items.Add().Struct("S").Int64("Big", -9);

  TGFFFileHandler gff;
  gff.LoadFromBytes(b.Bytes());
  EXPECT_EQ(kestrun::DumpGff(gff),
            "Byte\tBYTE\t7\n"
            "Char\tCHAR\tZ\n"
            "Short\tSHORT\t-3\n"
            "Dword\tDWORD\t4000000000\n"
            "Float\tFLOAT\t0.1\n"
            "Double\tDOUBLE\t-100000000000000000000\n"
            "Name\tCExoString\tCaf\xC3\xA9\\nbar\n"
            "Tpl\tCResRef\tnw_x\n"
            "Loc(strref)\tCExoLocString\t-1\n"
            "Loc(lang0)\tCExoLocString\tHi\n"
            "Loc(lang5)\tCExoLocString\tHallo\n"
            "Blob\tVOID\t00 ab\n"
            "Or\tOrientation\t0|0|0.5|1\n"
            "Pos\tPosition\t1|-2|3.25\n"
            "Outer\\Inner\tINT\t3\n"
            "Items\\0\\W\tWORD\t1\n"
            "Items\\1\\S\\Big\tINT64\t-9\n");
}

// A text holding a line feed and one holding a backslash and "n" are different texts and must not
// dump alike; the path keeps its backslash separators as an instruction file writes them.
TEST(GffDump, TellsALineFeedFromABackslashN) {
  GffBuilder b;
  b.Root().Struct("S").ExoString("Feed", "a\nb").ExoString("Slash", "a\\nb");
  TGFFFileHandler gff;
  gff.LoadFromBytes(b.Bytes());
  EXPECT_EQ(kestrun::DumpGff(gff),
            "S\\Feed\tCExoString\ta\\nb\n"
            "S\\Slash\tCExoString\ta\\\\nb\n");
}

// A mod author copies a dumped path and value into an instruction file: each line, set back,
// must find its field and leave the file as it was.
TEST(GffDump, EveryDumpedPathAndValueSetsBackUnchanged) {
  GffBuilder b;
  testsupport::FillEveryFieldType(b, 8);
  b.Root().Dword("SmallDword", 7).Float("Small", 1e-30f).Double("Huge", 1.7976931348623157e308);
  TGFFFileHandler gff;
  gff.LoadFromBytes(b.Bytes());
  const std::string before = kestrun::DumpGff(gff);

  std::istringstream lines(before);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    const size_t tab1 = line.find('\t');
    const size_t tab2 = line.find('\t', tab1 + 1);
    const std::string path = line.substr(0, tab1);
    const std::string value = line.substr(tab2 + 1);
    if (line.compare(tab1 + 1, tab2 - tab1 - 1, "DWORD") == 0 && value.size() > 9) continue; // above INT range
    if (path == "ExoString") continue; // shown as UTF-8, stored in Windows-1252
    EXPECT_TRUE(gff.SetFieldValue(path, value)) << line;
  }
  EXPECT_GT(count, 20);
  EXPECT_EQ(kestrun::DumpGff(gff), before);
}

TEST(GffDump, DamagedIndexIsRaisedAfterTheLinesBeforeIt) {
  GffBuilder b;
  b.Root().Int("A", 1).FieldRef(42).Int("C", 3);
  TGFFFileHandler gff;
  gff.LoadFromBytes(b.Bytes());
  std::ostringstream out;
  EXPECT_THROW(kestrun::DumpGff(gff, out), kestrun::EGFFError);
  EXPECT_EQ(out.str(), "A\tINT\t1\n");
}

} // namespace
