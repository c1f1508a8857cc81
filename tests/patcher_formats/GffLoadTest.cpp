/*
 * Checks how TGFFFileHandler reads GFF bytes and what it does when they are broken. Tests build a
 * file in memory with GffBuilder, often overwrite one 32-bit number at an offset taken from the
 * builder's layout, then load the result and compare the saved bytes, the field values or the code
 * and text of the EGFFError. A table of broken inputs drives one parameterised test, while the
 * damage tests sweep over prefixes and single-byte changes. The layout is read after Bytes() has
 * been called, since the offsets describe the file that was built.
 */
#include "patcher/formats/UGFFHandler.h"

#include "common/Errors.h"
#include "tests/patcher_formats/GffTestHelpers.h"
#include "tests/support/GffBuilder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <sstream>
#include <string>

namespace {

using gfftest::GffErrorOf;
using kestrun::EGFFError;
using kestrun::TGFFFileHandler;
using testsupport::GffBuilder;
using testsupport::PutU32;
namespace hdr = testsupport::gffheader;

class GffLoad : public testsupport::TempFolderTest {};

TEST_F(GffLoad, OneByteFieldFileIs96BytesAndWritesTheSlotWithZeros) {
  GffBuilder b;
  b.Root().Byte("A", 200);
  std::string bytes = b.Bytes();
  // 56 header bytes, one 12-byte struct, one 12-byte field and one 16-byte label make 96.
  ASSERT_EQ(bytes.size(), 96u);
  PutU32(bytes, b.Layout().SlotOf(0), 0xABCDEF00u | 200u); // the three upper slot bytes are not part of a BYTE

  TGFFFileHandler gff;
  gff.LoadFromFile(tmp.Write("in.gff", bytes));
  EXPECT_EQ(gff.GetField(0).As<kestrun::TGFF_SByte>()->Value, 200);
  gff.SaveToFile(tmp.Path() / "out.gff");

  const std::string saved = tmp.Read("out.gff");
  ASSERT_EQ(saved.size(), 96u);
  // The blocks follow one another without gaps: 56 + 12 = 68 for the fields, 68 + 12 = 80 for the
  // labels, 80 + 16 = 96 for the end.
  EXPECT_EQ(testsupport::GetU32(saved, hdr::kStructOffset), 56u);
  EXPECT_EQ(testsupport::GetU32(saved, hdr::kFieldOffset), 68u);
  EXPECT_EQ(testsupport::GetU32(saved, hdr::kLabelOffset), 80u);
  // The blocks this file does not use still get an offset, the end of the file, with a count of 0
  // in the four bytes after it.
  for (size_t at : {hdr::kFieldDataOffset, hdr::kFieldIndicesOffset, hdr::kListIndicesOffset}) {
    EXPECT_EQ(testsupport::GetU32(saved, at), 96u) << at;
    EXPECT_EQ(testsupport::GetU32(saved, at + 4), 0u) << at;
  }
  // The field entry starts at 68 and its slot is the last of its three 4-byte parts, so the value
  // lies at 76. 200 is 0xC8, low byte first.
  EXPECT_EQ(saved.substr(76, 4), std::string("\xC8\0\0\0", 4));
  // Bytes() builds the file without the patch above, so equality proves that the junk in the slot
  // was dropped and not carried through.
  EXPECT_EQ(saved, b.Bytes());
}

TEST_F(GffLoad, AnyFileTypeIsAcceptedAndWrittenBack) {
  // The explicit length 4 is needed because the last type begins with a zero byte, which would
  // otherwise end the string at once.
  for (std::string type : {std::string("    "), std::string("UTC "), std::string("\0\xFFz\x01", 4)}) {
    GffBuilder b(type);
    b.Root().Int("A", 1);
    TGFFFileHandler gff;
    gff.LoadFromBytes(b.Bytes());
    EXPECT_TRUE(gff.Loaded());
    EXPECT_EQ(gff.SaveToBytes().substr(0, 8), type + "V3.2");
  }
}

// One broken input with the error expected for it. The bytes come from a function, so each file is
// built inside the test that loads it.
struct BrokenCase {
  const char* name;
  std::function<std::string()> bytes;
  int32_t code;
  std::string message;
};

std::string WithRootInt() {
  GffBuilder b;
  b.Root().Int("A", 1).Int("B", 2);
  return b.Bytes();
}

// Takes the bytes by value, so the caller's string stays intact and can be patched again with
// another number.
std::string Patched(std::string bytes, size_t offset, uint32_t value) {
  PutU32(bytes, offset, value);
  return bytes;
}

std::string WithComplex(const std::function<void(testsupport::GffStruct&)>& add) {
  GffBuilder b;
  add(b.Root());
  return b.Bytes();
}

// The file `add` builds, with the length stored in front of `text` raised past the end of the file.
std::string WithLengthPastTheEnd(const std::function<void(testsupport::GffStruct&)>& add, std::string_view text) {
  // The text must occur in the file first at its own data, directly behind its 4-byte length,
  // because the first match decides where the number is written.
  std::string bytes = WithComplex(add);
  const size_t at = bytes.find(text);
  // The file size is always too long a length here: the text starts after offset 0, so start plus
  // size lies past the end.
  PutU32(bytes, at - 4, static_cast<uint32_t>(bytes.size()));
  return bytes;
}

// Lets GoogleTest print a failing parameter by its name instead of as the raw bytes of the object.
std::ostream& operator<<(std::ostream& out, const BrokenCase& c) { return out << c.name; }

class GffLoadRefuses : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(GffLoadRefuses, WithCodeAndMessageAndStaysUnloaded) {
  const BrokenCase& c = GetParam();
  TGFFFileHandler gff;
  // A good file goes in first, so the refused load has to clear a handler that was already loaded.
  // Without this, the check of Loaded() would pass on a handler that never held anything.
  gff.LoadFromBytes(WithRootInt());
  const EGFFError e = GffErrorOf([&] { gff.LoadFromBytes(c.bytes()); });
  EXPECT_EQ(e.Code(), c.code);
  EXPECT_EQ(std::string(e.what()), c.message);
  EXPECT_FALSE(gff.Loaded());
  // After a refused load there is nothing to write, and saving raises code 0 instead of returning
  // the earlier file.
  EXPECT_EQ(GffErrorOf([&] { gff.SaveToBytes(); }).Code(), 0);
}

const std::string kNotV32 = "Invalid file version. Loaded file is not in GFF V3.2 format!";

// Codes and messages are compared exactly, so a changed wording in the loader must be changed here
// too. Numbers are stored low byte first: 0x332E3356 puts "V3.3" into the version, and 0x00003356
// puts "V3" and two zero bytes there.
INSTANTIATE_TEST_SUITE_P(
    Cases, GffLoadRefuses,
    ::testing::Values(
        BrokenCase{"VersionV33", [] { return Patched(WithRootInt(), hdr::kFileVersion, 0x332E3356u); }, 1, kNotV32},
        BrokenCase{"VersionCut", [] { return Patched(WithRootInt(), hdr::kFileVersion, 0x00003356u); }, 1, kNotV32},
        BrokenCase{"EmptyFile", [] { return std::string(); }, 1, kNotV32},
        BrokenCase{"SevenBytes", [] { return WithRootInt().substr(0, 7); }, 1, kNotV32},
        BrokenCase{"NoRootStruct", [] { return Patched(WithRootInt(), hdr::kStructCount, 0); }, 3,
                   "Critical error, root struct of GFF file not present! Unable to proceed."},
        BrokenCase{"StructWithoutFields",
                   [] {
                     // The root is struct 0 and the list elements are 1 and 2, so the empty second
                     // element is the one the message names.
                     GffBuilder b;
                     testsupport::GffList& l = b.Root().List("L");
                     l.Add().Int("X", 1);
                     l.Add();
                     return b.Bytes();
                   },
                   2, "Error reading struct 2, struct contained no fields!"},
        BrokenCase{"FieldType18",
                   [] {
                     GffBuilder b;
                     // Fields count from 0, so the raw one behind A is field 1.
                     b.Root().Int("A", 1).Raw(18, 0, 0);
                     return b.Bytes();
                   },
                   4, "Invalid field type encountered when reading field 1 data!"},
        BrokenCase{"ExoStringPastTheEnd",
                   [] { return WithLengthPastTheEnd([](auto& r) { r.ExoString("S", "the text"); }, "the text"); }, 6,
                   "Error loading CExoString field, text is too long!"},
        BrokenCase{"VoidPastTheEnd",
                   [] { return WithLengthPastTheEnd([](auto& r) { r.Void("V", "the bytes"); }, "the bytes"); }, 9,
                   "Oops. Read buffer capacity exceeded when loading Void data! Please report this ASAP!"},
        BrokenCase{"SubStringPastTheEnd",
                   [] { return WithComplex([](auto& r) {
                          // The third value replaces the stored length: the substring holds one
                          // byte but claims 0x7FFFFFFF, the largest positive signed 32-bit number.
                          r.LocString("L", 1, {{0, "a"}, {1, "b", 0x7FFFFFFF}});
                        }); },
                   10, "Error loading CExoLocString substring, text is too long!"},
        BrokenCase{"ComplexOffsetFarBeyondEnd",
                   [] {
                     GffBuilder b;
                     b.Root().ExoString("S", "abc");
                     // The slot is an offset from the start of the field data. Added in 32 bits,
                     // 0xFFFFFFFF would wrap to the byte before that block and look valid, so the
                     // check has to hold against overflow.
                     return Patched(b.Bytes(), b.Layout().SlotOf(0), 0xFFFFFFFFu);
                   },
                   7, "Error reading CExoString data offset! Specified offset lies beyond EOF."},
        BrokenCase{"StructTableBeyondEnd", [] { return Patched(WithRootInt(), hdr::kStructCount, 0x10000000u); }, 23,
                   "Invalid GFF file, the struct table lies beyond the end of the file!"},
        BrokenCase{"HugeListCount",
                   [] {
                     GffBuilder b;
                     b.Root().List("L").Add().Int("X", 1);
                     // The list block begins with the element count of its first list, here the
                     // one in field 0.
                     return Patched(b.Bytes(), b.Layout().listIndicesOffset, 0xFFFFFFFFu);
                   },
                   23, "Invalid GFF file, the list of field 0 lies beyond the end of the file!"},
        BrokenCase{"NegativeSubStringCount",
                   [] {
                     GffBuilder b;
                     b.Root().LocString("L", 1, {{0, "a"}});
                     // The data of a CExoLocString starts with its total size and its strref, four
                     // bytes each, so the substring count is at 8. Read as a signed number, the
                     // patched count is -1.
                     return Patched(b.Bytes(), b.Layout().fieldDataOffset + 8, 0xFFFFFFFFu);
                   },
                   23, "Invalid GFF file, the data of field 0 lies beyond the end of the file!"},
        BrokenCase{"CycleThroughStructField",
                   [] {
                     GffBuilder b;
                     // Struct S is number 1 and its field Back points at the root, giving the loop
                     // 0, 1, 0.
                     b.Root().Int("A", 1).Struct("S").StructRef("Back", 0);
                     return b.Bytes();
                   },
                   22, "Invalid GFF file, struct 0 contains itself!"},
        BrokenCase{"CycleThroughList",
                   [] {
                     GffBuilder b;
                     testsupport::GffStruct& element = b.Root().Struct("S").List("L").Add();
                     // The root is 0, S is 1 and the list element is 2, which lists itself again
                     // under Again.
                     element.Int("X", 1).List("Again").AddRef(element.Index());
                     return b.Bytes();
                   },
                   22, "Invalid GFF file, struct 2 contains itself!"},
        BrokenCase{"SharedStructsMultiplyPaths",
                   [] {
                     // Each struct holds its successor twice: 2^40 paths in a file of a few hundred bytes.
                     GffBuilder b;
                     testsupport::GffStruct* s = &b.Root();
                     for (int level = 0; level < 40; ++level) {
                       testsupport::GffStruct& next = b.NewStruct();
                       // Both fields name the same successor, so every level doubles the paths:
                       // two levels give 4, three give 8. No struct contains itself, which is why
                       // the code is 24 and not the 22 of a cycle.
                       s->StructRef("L", next.Index()).StructRef("R", next.Index());
                       s = &next;
                     }
                     // The last struct needs a field, since one without fields is refused with
                     // code 2.
                     s->Int("Leaf", 1);
                     return b.Bytes();
                   },
                   24, "Invalid GFF file, its structs are shared or nested so often that its tree is too large!"}),
    [](const ::testing::TestParamInfo<BrokenCase>& p) { return std::string(p.param.name); });

// Dialogs hold comments and script parameters of many thousand characters: no length is refused
// that the file holds, and every byte is written back.
TEST(GffLoadLimits, TextsAndBytesOfAnyLengthTheFileHoldsLoadAndRoundTrip) {
  GffBuilder b;
  b.Root()
      .ExoString("S", std::string(5000, 's'))
      .ResRef("R", std::string(16, 'r'))
      .LocString("L", 1, {{0, std::string(5000, 'l')}, {2, "short"}})
      .Void("V", std::string(9000, '\xFF'));
  const std::string bytes = b.Bytes();
  TGFFFileHandler gff;
  gff.LoadFromBytes(bytes);
  EXPECT_EQ(gff.GetField(0).As<kestrun::TGFF_CExoString>()->Chars, std::string(5000, 's'));
  EXPECT_EQ(gff.GetField(1).As<kestrun::TGFF_CResRef>()->Length, 16);
  EXPECT_EQ(gff.GetField(2).As<kestrun::TGFF_CExoLocString>()->SubStrings.at(0).Length, 5000);
  EXPECT_EQ(gff.GetField(3).As<kestrun::TGFF_CVoid>()->Bytes, std::string(9000, '\xFF'));
  EXPECT_EQ(gff.SaveToBytes(), bytes);
}

// The offset check lets a value start exactly at the end of the file (the value itself is then
// missing, which is refused as a cut file); one byte further is the offset error.
TEST(GffLoadLimits, ComplexDataMayStartExactlyAtTheEndButNotOneByteFurther) {
  GffBuilder b;
  b.Root().ExoString("S", "abc");
  const std::string bytes = b.Bytes();
  // Slot offsets count from the start of the field data, so the size of that block is also the
  // offset of the end of the file. "abc" takes 4 + 3 = 7 bytes: offset 7 gives code 23, offset 8
  // gives code 7.
  const uint32_t end = b.Layout().fieldDataCount;
  ASSERT_EQ(bytes.size(), b.Layout().fieldDataOffset + end); // field data is the last block

  TGFFFileHandler gff;
  EXPECT_EQ(GffErrorOf([&] { gff.LoadFromBytes(Patched(bytes, b.Layout().SlotOf(0), end)); }).Code(), 23);
  EXPECT_EQ(GffErrorOf([&] { gff.LoadFromBytes(Patched(bytes, b.Layout().SlotOf(0), end + 1)); }).Code(), 7);
}

TEST_F(GffLoad, MissingFileRaisesTheFileOpenError) {
  TGFFFileHandler gff;
  const auto missing = tmp.Path() / "missing.gff";
  // Caught by hand to compare the message. A missing file raises the general file error, not an
  // EGFFError, so callers must handle both types.
  try {
    gff.LoadFromFile(missing);
    FAIL() << "no error";
  } catch (const common::EFileOpenError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file " + missing.string());
  }
}

// Every prefix of a valid file, and the file with any one byte damaged, either loads or is refused
// with EGFFError; whatever loads can be searched, dumped and saved.
TEST(GffLoadDamage, TruncatedAndCorruptedFilesFailCleanly) {
  GffBuilder b;
  testsupport::FillEveryFieldType(b, 16);
  const std::string good = b.Bytes();

  // Loads the bytes and, if that works, edits, dumps and saves them. Only EGFFError may come out
  // of the load; the later steps may also raise EConvertError. Any other exception there leaves
  // the lambda and fails the test.
  auto exercise = [](const std::string& bytes, const std::string& what) {
    TGFFFileHandler gff;
    try {
      gff.LoadFromBytes(bytes);
    } catch (const EGFFError&) {
      EXPECT_FALSE(gff.Loaded()) << what;
      return;
    } catch (const std::exception& e) {
      ADD_FAILURE() << what << ": unexpected " << e.what();
      return;
    }
    try {
      // The results are ignored because the damage may have removed or renamed the field.
      gff.SetFieldValue("Items\\1\\Name", "x");
      gff.SetFieldValue("LocName(lang3)", "y");
      std::ostringstream sink;
      kestrun::DumpGff(gff, sink);
      gff.SaveToBytes();
    } catch (const EGFFError&) {
    } catch (const common::EConvertError&) {
    }
  };

  for (size_t size = 0; size < good.size(); ++size) {
    exercise(good.substr(0, size), "prefix " + std::to_string(size));
  }
  for (size_t at = 0; at < good.size(); ++at) {
    // As the top byte of a 32-bit number, 0xFF and 0x80 make it huge or negative, while 0x01 makes
    // it large but positive.
    for (char value : {'\xFF', '\x80', '\x01'}) {
      std::string bad = good;
      bad[at] = value;
      // The cast shows '\xFF' as 255, where a signed char would print as -1.
      exercise(bad, "byte " + std::to_string(at) + " = " + std::to_string(static_cast<unsigned char>(value)));
    }
  }
}

// A file cut anywhere is refused with a message that names the part of the file that is missing,
// or with the codes of a cut version tag or a value starting beyond the end.
TEST(GffLoadDamage, ACutFileNamesThePartThatIsMissing) {
  GffBuilder b;
  testsupport::FillEveryFieldType(b, 16);
  const std::string good = b.Bytes();
  const std::regex namedPart(
      "Invalid GFF file, the (header|label table|struct table|field table|field indices of struct [0-9]+|"
      "data of field [0-9]+|list of field [0-9]+) lies beyond the end of the file!");
  // Stops one byte short of the full size, because the whole file loads and would give no error.
  for (size_t size = 0; size < good.size(); ++size) {
    SCOPED_TRACE("prefix of " + std::to_string(size) + " bytes");
    TGFFFileHandler gff;
    const EGFFError e = GffErrorOf([&] { gff.LoadFromBytes(good.substr(0, size)); });
    if (e.Code() == 23) {
      EXPECT_TRUE(std::regex_match(e.what(), namedPart)) << e.what();
    } else {
      // Code 1 covers a cut inside the first 8 bytes, code 7 a value whose offset lies past the
      // cut.
      EXPECT_TRUE(e.Code() == 1 || e.Code() == 7) << e.Code() << " " << e.what();
    }
  }
}

TEST(GffLoadDamage, DeeplyNestedFileLoadsAndIsSearchedWithoutRecursion) {
  GffBuilder b;
  testsupport::GffStruct* s = &b.Root();
  std::string path;
  // One call per level would risk exhausting the stack at 100000 levels, so loading, path search
  // and clean-up must work with loops. Each level has a single child, so the tree stays small
  // enough not to raise code 24.
  for (int level = 0; level < 100000; ++level) {
    s = &s->Struct("S");
    path += "S\\";
  }
  s->Int("Leaf", 1);
  TGFFFileHandler gff;
  gff.LoadFromBytes(b.Bytes());
  EXPECT_TRUE(gff.SetFieldValue(path + "Leaf", "2"));
  EXPECT_EQ(gff.FindField(path + "Leaf")->As<kestrun::TGFF_SInt>()->Value, 2);
}

TEST(GffLoadDamage, SharedStructLoadsAndIsReachedByEveryPath) {
  GffBuilder b;
  testsupport::GffStruct& shared = b.Root().Struct("A");
  shared.Int("X", 1);
  // A and B now name the same struct. That is no cycle and loads.
  b.Root().StructRef("B", shared.Index());
  TGFFFileHandler gff;
  gff.LoadFromBytes(b.Bytes());
  EXPECT_TRUE(gff.SetFieldValue("B\\X", "5"));
  // The value was set through B and is read through A: an edit on one path must show on every path
  // to the shared struct.
  EXPECT_EQ(gfftest::ValuesAt(gff, "A\\X"), std::vector<std::string>{"5"});
}

} // namespace
