/*
 * Builds the targets' starting inputs in memory, with one function per target and SeedsFor
 * choosing among them by name. Binary formats come from the test builders, and their near-misses
 * from the same builders given a wrong count, size, offset or index. The gff_set seeds are derived
 * from a dump of the base file, so they follow its fields when it changes. A seed's name becomes a
 * file name in fuzz_seeds, so it must be valid as one, and of two equal names within a target only
 * the last is kept.
 */
#include "common/RichText.h"
#include "common/RtfReader.h"
#include "common/RtfWriter.h"
#include "fuzz/targets/FuzzSupport.h"
#include "patcher/formats/GffDump.h"
#include "patcher/formats/UGFFHandler.h"
#include "tests/support/ErfBuilder.h"
#include "tests/support/GffBuilder.h"
#include "tests/support/SsfBuilder.h"
#include "tests/support/TlkBuilder.h"
#include "tests/support/TwoDABuilder.h"

#include <map>
#include <sstream>

namespace fuzz {

namespace {

using testsupport::ErfBuilder;
using testsupport::ErfResource;
using testsupport::GffBuilder;
using testsupport::SsfBuilder;
using testsupport::TlkBuilder;
using testsupport::TlkEntry;
using testsupport::TwoDABuilder;

TlkEntry Sound(std::string text, std::string resRef, float length) {
  TlkEntry e;
  e.text = std::move(text);
  e.flags = 7;
  e.soundResRef = std::move(resRef);
  e.soundLength = length;
  e.volumeVariance = 3;
  e.pitchVariance = 9;
  return e;
}

std::vector<Seed> TlkSeeds() {
  TlkEntry shared;
  shared.offsetToString = 0; // inside the first entry's text
  // Three bytes from there read "Hel", because the first entry of the shared-and-cut seed is
  // "Hello".
  shared.stringSize = 3;
  TlkEntry pastTheEnd;
  pastTheEnd.text = "cut";
  // Claims 50 bytes for a text of 3. The entry is added last, so no later text can supply the
  // rest.
  pastTheEnd.stringSize = 50;
  TlkBuilder many;
  many.LanguageId(2);
  // Multiples of 3 are empty, which gives 14 empty texts among the 40, the first and the last
  // included.
  for (int i = 0; i < 40; ++i) many.Add(i % 3 == 0 ? std::string() : "Line " + std::to_string(i));
  // The explicit length 5 in zero-in-text keeps the bytes after the embedded zero; built from the
  // bare literal, the string would end at "ab". In overflowing-count one entry is added but the
  // count is set to 3.
  return {
      {"three", TlkBuilder().Add(Sound("Hello there.", "vo_hello", 1.5f)).Add("").Add("Farewell.").Build()},
      {"zero-in-text", TlkBuilder().LanguageId(-1).Add(std::string("ab\0cd", 5)).Build()},
      {"shared-and-cut", TlkBuilder().Add("Hello").Add(shared).Add(pastTheEnd).Build()},
      {"many", many.Build()},
      {"no-entries", TlkBuilder().StringCount(0).Build()},
      {"overflowing-count", TlkBuilder().Add("a").StringCount(3).Build()},
  };
}

std::vector<Seed> TwoDASeeds() {
  // Each call returns a fresh builder by value, so Unshared() on one does not affect the other.
  // Both rows hold the cell "10", which gives the two seeds a repeated value to store shared or
  // unshared.
  const auto small = [] {
    return TwoDABuilder()
        .Columns({"Label", "Cost", "Name"})
        .Row("0", {"first", "10", "****"})
        .Row("1", {"second", "10", "Blade"})
        .PassThrough(0x12, 0x34);
  };
  TwoDABuilder grid;
  grid.Columns({"a", "b", "c", "d", "e"});
  // Cells repeat within a row ("x" in b and e) and down the columns: r % 4 gives 0, 1, 2, 3 and
  // then 0 again.
  for (int r = 0; r < 12; ++r) grid.Row("r" + std::to_string(r), {std::to_string(r % 4), "x", "****", "7", "x"});
  return {
      {"small", small().Build()},
      {"unshared", small().Unshared().Build()},
      {"grid", grid.Build()},
      {"no-rows", TwoDABuilder().Columns({"only", "labels"}).Build()},
      {"no-columns", TwoDABuilder().Row("0").Row("1").Build()},
      {"long-cell", TwoDABuilder().Columns({"Text"}).Row("0", {std::string(300, 't')}).Build()},
      {"text-form", "2DA V2.0\n\nLabel Cost\n0 a 1\n"},
      {"bad-row-count", TwoDABuilder().Columns({"a"}).RowCountField(-1).Build()},
  };
}

std::vector<Seed> GffSeeds() {
  // Has the same content as the file FuzzGffSetField changes, but is kept as a builder so that it
  // can be laid out in two orders.
  GffBuilder base("UTC ");
  FillSetFieldBase(base);

  GffBuilder shared;
  // This one struct is reached four times, through two struct fields and two elements of one list,
  // so a walk meets its fields under several paths.
  testsupport::GffStruct& common = shared.NewStruct(4);
  common.Int("Shared", 5).ExoString("Also", "x");
  shared.Root().StructRef("First", common.Index()).StructRef("Second", common.Index());
  shared.Root().List("Again").AddRef(common.Index()).AddRef(common.Index());

  GffBuilder cycle;
  testsupport::GffStruct& inner = cycle.Root().Struct("Inner");
  // Index 0 is the root, so Inner leads back to the struct that holds it. A walk that followed
  // such references without a check would not end.
  inner.Int("Value", 1).StructRef("Back", 0);

  GffBuilder damaged;
  // Puts the field index 42 between two real fields, far beyond what so small a file holds. The
  // field after it shows whether a walk stops there or goes on.
  damaged.Root().Int("A", 1).FieldRef(42).Int("C", 3);

  GffBuilder odd("    ");
  odd.Root()
      .LocString("Loc", 7, {{0, "neg", -3}, {2, "two"}}, 99)
      .ResRef("Empty", "")
      .ExoString("Blank", "")
      .Raw(kestrun::gftByte, 55, 9);

  GffBuilder one;
  one.Root().Byte("B", 1);
  return {
      {"every-type", base.Bytes()},
      {"every-type-scrambled", base.Bytes(GffBuilder::Order::Scrambled)},
      {"shared-structs", shared.Bytes()},
      {"cycle", cycle.Bytes()},
      {"damaged-field-index", damaged.Bytes()},
      {"odd-values", odd.Bytes()},
      {"one-byte", one.Bytes()},
  };
}

// A value of the field's kind for each field of the base file, then values that are refused.
std::vector<Seed> GffSetFieldSeeds() {
  // The keys must be spelt as DumpGff writes its types, because a field whose type is not found
  // here gets no seed. Some values sit at an edge: 65535 is the largest WORD, -9000000000 needs
  // more than 32 bits, "1,5" has a decimal comma, and the CResRef text has 20 characters where a
  // ResRef holds 16.
  const std::map<std::string, std::string, std::less<>> valueOfType = {
      {"BYTE", "7"},
      {"CHAR", "z"},
      {"WORD", "65535"},
      {"SHORT", "-1"},
      {"DWORD", "123"},
      {"INT", "-42"},
      {"DWORD64", "5"},
      {"INT64", "-9000000000"},
      {"FLOAT", "1,5"},
      {"DOUBLE", "-0.125"},
      {"CExoString", "new text"},
      {"CResRef", "NW_IT_AXE_LONGNAME17"},
      {"CExoLocString", "Salut"},
      {"VOID", "ab"},
      {"Orientation", "1|0|0|0"},
      {"Position", "1.5|-2|3"},
  };
  kestrun::TGFFFileHandler gff;
  gff.LoadFromBytes(SetFieldBaseFile());
  std::ostringstream dump;
  kestrun::DumpGff(gff, dump);

  std::vector<Seed> seeds;
  std::istringstream lines(dump.str());
  for (std::string line; std::getline(lines, line);) {
    const size_t tab1 = line.find('\t');
    // A dump line starts with path, tab, type, tab. For a path Int of type INT, tab1 is 3 and tab2
    // is 7, so the type is the 7 - 3 - 1 = 3 characters from position 4. In a line without tabs
    // both are npos, the sums wrap around, and the whole line is looked up as a type.
    const size_t tab2 = line.find('\t', tab1 + 1);
    const std::string path = line.substr(0, tab1);
    const auto value = valueOfType.find(line.substr(tab1 + 1, tab2 - tab1 - 1));
    if (value == valueOfType.end()) continue;
    std::string name = "set-" + path;
    for (char& c : name) {
      // These characters are replaced because the name is used for a file: Items\0\Name becomes
      // set-Items_0_Name.
      if (c == '\\' || c == '(' || c == ')') c = '_';
    }
    const bool strRef = path.ends_with("(strref)");
    // The first line feed separates path and value, as FuzzGffSetField splits them. A "(strref)"
    // path takes a number, so it gets -1 instead of the text its type would select.
    seeds.push_back({name, path + "\n" + (strRef ? "-1" : value->second)});
  }
  // Each pair is a seed name and a whole input. The values fail by range, by form or by having two
  // parts where a position has three; the paths fail by a missing field, element, language or
  // selector.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"int-too-large", "Int\n99999999999"},    {"two-marks", "Float\n1.2.3"},
      {"no-such-field", "Missing\nx"},          {"short-vector", "Pos\n1|2"},
      {"unknown-lang", "LocName(lang7)\nx"},    {"no-selector", "LocName\nx"},
      {"no-such-element", "Items\\5\\Name\nx"},
  };
  for (const auto& [name, bytes] : refused) seeds.push_back({name, bytes});
  // Set and saved, but longer than the reader takes back.
  seeds.push_back({"text-beyond-the-read-limit", "ExoString\n" + std::string(2049, 'x')});
  return seeds;
}

std::vector<Seed> IniSeeds() {
  // The first seed mixes quoted, hexadecimal, negative and non-numeric values. The second has a
  // UTF-8 byte order mark, CRLF line ends, a value that itself contains "=", and a section name in
  // capitals. The third has a key before any section, an unclosed bracket, and an empty section
  // name and key.
  return {
      {"settings",
       "[Settings]\nWindowCaption=My Mod\nConfirmMessage=\"Install it?\"\nFileExists=1\nInstallerMode=0x1\n"
       "BackupFiles=0\nLogLevel=-3\nPlaintextLog=yes\n\n[TLKList]\nStrRef0=0\nStrRef1=1\n"},
      {"lists",
       "\xEF\xBB\xBF; instructions\r\n[2DAList]\r\nTable0=spells.2da\r\n[spells.2da]\r\nChangeRow0=change_0\r\n"
       "[change_0]\r\nRowIndex=3\r\nName=StrRef1\r\n[GFFList]\r\nFile0=item.uti\r\n[item.uti]\r\n"
       "LocName(strref)=StrRef0\r\nItems\\0\\Name=x=y\r\n[SETTINGS]\r\nLogLevel=4\r\n"},
      {"odd-lines", "orphan=1\n[ Spaced ]\n  key  =  \"quoted\"  \n;comment=1\nnoequals\n[Unclosed\nk=v\n[]\n=empty\n"},
  };
}

std::vector<Seed> RtfSeeds() {
  common::StyledDocument document;
  common::TextStyle bold;
  bold.bold = true;
  bold.colour = common::Rgb{255, 0, 0};
  bold.fontName = "Arial";
  bold.pointSize = 14;
  common::TextStyle plain;
  document.AddParagraph().AddRun("Caf\xC3\xA9 ", plain).AddRun("bold\tred", bold);
  document.AddParagraph(common::Alignment::Centre, 720).AddRun("see www.example.com/x.", plain);
  return {
      {"written", common::WriteRtf(document)},
      {"prompt", common::WrapRtfFragment("Remove the mod?\\par {\\b\\cf10 This cannot be undone.}", 10)},
      {"destinations",
       "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1 Courier;}}{\\colortbl;\\red0\\green0"
       "\\blue255;}{\\info{\\title t}}{\\*\\generator x;}\\pard\\qc\\li360\\f1\\fs20\\cf1 A\\'e9\\u8364?\\uc2\\u8212"
       "xy{\\v hidden}{\\pict\\pngblip 0a0b}\\line\\tab z\\par\\ql\\i\\ul it\\i0\\ul0\\par}"},
      {"plain-utf8", "first line\nsecond \xE2\x82\xAC line\r\nhttp://example.org/a_(b)"},
      {"plain-cp1252", "caf\xE9\r\n\x80 sign"},
  };
}

std::vector<Seed> ErfSeeds() {
  ErfResource overlapping;
  overlapping.resRef = "second";
  overlapping.type = 2029;
  overlapping.data = "xyz";
  // The header takes 160 bytes, and two resources take 2 * (24 + 8) = 64 for their key and list
  // entries, so the data starts at 224. Two bytes further on, the 3 bytes of this resource are
  // "cde" from the first one's "abcdef". Adding a resource to that seed moves the data by 32.
  overlapping.offset = 160 + 64 + 2;
  // The two names in duplicate differ only in letter case and share one type, which tries how
  // look-ups treat them.
  return {
      {"three",
       ErfBuilder().Add("n_guard", 2027, "guard").Add("talk", 2029, "dialog").Add("k_hen", 2010, "script").Build()},
      {"described", ErfBuilder()
                        .Type("ERF ")
                        .Localized(0, "A module")
                        .Localized(2, "Ein Modul")
                        .DescriptionStrRef(42)
                        .Add("mystery", 9999, "?")
                        .Build()},
      {"empty", ErfBuilder().Type("SAV ").Build()},
      {"overlapping", ErfBuilder().Add("first", 2027, "abcdef").Add(overlapping).Build()},
      {"duplicate", ErfBuilder().Add("Talk", 2029, "a").Add("tALK", 2029, "b").Build()},
  };
}

std::vector<Seed> SsfSeeds() {
  // Slots count from 0, so 39 is the last of forty. The gap and the tail are bytes outside the
  // table, which an accepted file must still give back when saved. An EntryCount of 27 is one
  // short of the 28 in the seed above it.
  return {
      {"forty", SsfBuilder().Set(0, 1000).Set(15, 0).Set(27, 0x7FFFFFFF).Set(39, 5).Build()},
      {"twenty-eight", SsfBuilder().EntryCount(28).Set(21, 12).Build()},
      {"gap-and-tail", SsfBuilder().BetweenHeaderAndTable("gap").Set(1, 2).After("\x01\x02").Build()},
      {"cut-table", SsfBuilder().EntryCount(27).Build()},
      {"offset-in-header", SsfBuilder().Offset(4).Build()},
  };
}

} // namespace

// The names must match the table in FuzzTargets.cpp. An unknown name is no error but gives an
// empty list, so a target added there without a branch here gets an empty seed folder.
std::vector<Seed> SeedsFor(std::string_view target) {
  if (target == "tlk") return TlkSeeds();
  if (target == "twoda") return TwoDASeeds();
  if (target == "gff") return GffSeeds();
  if (target == "gff_set") return GffSetFieldSeeds();
  if (target == "ini") return IniSeeds();
  if (target == "rtf") return RtfSeeds();
  if (target == "erf") return ErfSeeds();
  if (target == "ssf") return SsfSeeds();
  return {};
}

} // namespace fuzz
