/*
 * Checks how TGFFFileHandler::SetFieldValue finds a field by path, converts a text to the field's
 * type and reports the outcome. Many tests load the same in-memory file from ValueFile, set a
 * value and compare text dumps taken before and after, so a stray change to another field shows up
 * too. The parameterised suites separate a false return when no field matches, a true return with
 * ValueTaken telling whether the text suited the field, and an exception for text of the right
 * shape that cannot be converted. Later tests cover bad indices, long texts, the text helpers and
 * the locale.
 */
#include "patcher/formats/UGFFHandler.h"

#include "common/Errors.h"
#include "tests/patcher_formats/GffTestHelpers.h"
#include "tests/support/GffBuilder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace {

using gfftest::GffErrorOf;
using gfftest::ValuesAt;
using kestrun::TGFFFileHandler;
using testsupport::GffBuilder;

// Root: A, B, Dup, Dup, one field of each value type, LocName, Orient, Pos, Outer (struct), Items
// (list of two elements), and a field whose label index is out of range (path "ERROR!").
std::string ValueFile() {
  // The expected values in the suites below rest on these contents, so a change here means
  // changing them too. The fields named after a numeric type start at 10, which is what a refused
  // text must leave behind.
  GffBuilder b;
  testsupport::GffStruct& root = b.Root();
  // Dup appears twice with the same value, so only the order of the dumped values can tell which
  // of the two was changed.
  root.Int("A", 1).Int("B", 2).Int("Dup", 1).Int("Dup", 1);
  root.Byte("Byte", 10).Char("Char", 'c').Word("Word", 10).Short("Short", 10).Dword("Dword", 10).Int("Int", 10);
  root.Dword64("Dword64", 10).Int64("Int64", 10).Float("Float", 10).Double("Double", 10);
  root.ExoString("ExoString", "old").ResRef("ResRef", "old").Void("Void", "\x01\x02");
  // Language 0 occurs twice, which lets the tests see that a (lang0) selector writes both
  // substrings and leaves language 2 alone.
  root.LocString("LocName", 5, {{0, "Hi"}, {2, "Salut"}, {0, "Again"}});
  root.Orientation("Orient", {0.5f, 0.5f, 0.5f, 0.5f}).Position("Pos", {5, 5, 5});
  root.Struct("Outer").Int("Inner", 3);
  testsupport::GffList& items = root.List("Items");
  items.Add().ExoString("Name", "first");
  // Outer\Inner exists at the root and again inside this element, so a search that ignored the
  // leading Items\1 would change the wrong field.
  items.Add().ExoString("Name", "second").Struct("Outer").Int("Inner", 4);
  root.Raw(kestrun::gftInt, 999, 6);
  return b.Bytes();
}

// Splits DumpGff's text at newlines so that two dumps can be compared line by line through their
// index.
std::vector<std::string> Lines(const TGFFFileHandler& gff) {
  std::istringstream in(kestrun::DumpGff(gff));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every dumped line except those of `changedPath` is the same in both dumps.
void ExpectOnlyChanged(const std::vector<std::string>& before, const std::vector<std::string>& after,
                       const std::string& changedPath) {
  // The sizes must agree before the loop, which indexes both vectors by the length of the first. A
  // fatal failure here leaves only this helper, not the calling test.
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); ++i) {
    // The path is the text before the first tab; without a tab, find gives npos and the whole line
    // counts as the path. Lines of changedPath are skipped rather than checked, so the caller has
    // to test their values itself.
    if (before[i].substr(0, before[i].find('\t')) != changedPath) {
      EXPECT_EQ(after[i], before[i]);
    }
  }
}

// What SetFieldValue makes of a path and a value: no field matches it, the field takes the whole
// value, or a field matches and keeps (some of) its value because the text does not suit it.
enum SetResult { kNoField, kSet, kRefused };

// shownPath names the dump lines to inspect after the call, and shown holds their values in dump
// order. It differs from path where the requested path matches nothing or has a form the dump does
// not print, as with Items\00\Name against Items\0\Name.
struct SetCase {
  std::string path;
  std::string value;
  SetResult result;
  std::string shownPath;
  std::vector<std::string> shown;
};

// GoogleTest uses this operator to print the parameter in failure messages, so a failing case can
// be recognised by its path and value.
std::ostream& operator<<(std::ostream& out, const SetCase& c) { return out << c.path << " = " << c.value; }

class GffSetFieldValue : public ::testing::TestWithParam<SetCase> {};

// A refused text still returns true, since the return value speaks only of the path; ValueTaken
// separates kSet from kRefused and is false when no field matched. TargetPath and NewValue must
// give back the arguments unaltered in all three outcomes.
TEST_P(GffSetFieldValue, FindsTheFirstMatchingFieldConvertsTheTextAndTellsWhetherItWasTaken) {
  const SetCase& c = GetParam();
  TGFFFileHandler gff;
  gff.LoadFromBytes(ValueFile());
  const std::vector<std::string> before = Lines(gff);

  EXPECT_EQ(gff.SetFieldValue(c.path, c.value), c.result != kNoField);
  EXPECT_EQ(gff.ValueTaken(), c.result == kSet);
  EXPECT_EQ(ValuesAt(gff, c.shownPath), c.shown);
  // shownPath is also the one path allowed to change, so a write to any other field fails here
  // even if the field asked for looks right.
  ExpectOnlyChanged(before, Lines(gff), c.shownPath);
  EXPECT_EQ(gff.TargetPath(), c.path);
  EXPECT_EQ(gff.NewValue(), c.value);
}

// Path parts are compared exactly: letter case and a trailing space count, the separator is a
// backslash, and a list index must be spelled as in the dump, so 00 does not find element 0.
// Structs and lists hold no value of their own and count as no field. With duplicate labels only
// the first is set, giving 5 and 1 for Dup.
INSTANTIATE_TEST_SUITE_P(
    Paths, GffSetFieldValue,
    ::testing::Values(SetCase{"B", "7", kSet, "B", {"7"}}, SetCase{"b", "7", kNoField, "B", {"2"}},
                      SetCase{"B ", "7", kNoField, "B", {"2"}}, SetCase{"Dup", "5", kSet, "Dup", {"5", "1"}},
                      SetCase{"Items\\0\\Name", "x", kSet, "Items\\0\\Name", {"x"}},
                      SetCase{"Items\\1\\Outer\\Inner", "9", kSet, "Items\\1\\Outer\\Inner", {"9"}},
                      SetCase{"Outer\\Inner", "8", kSet, "Outer\\Inner", {"8"}},
                      SetCase{"Items\\00\\Name", "x", kNoField, "Items\\0\\Name", {"first"}},
                      SetCase{"Items/0/Name", "x", kNoField, "Items\\0\\Name", {"first"}},
                      SetCase{"Items\\2\\Name", "x", kNoField, "Items\\0\\Name", {"first"}},
                      SetCase{"Items", "1", kNoField, "Items\\0\\Name", {"first"}},
                      SetCase{"Outer", "1", kNoField, "Outer\\Inner", {"3"}},
                      SetCase{"ERROR!", "8", kSet, "ERROR!", {"8"}}));

// Numbers too large for a small field are cut to its width instead of refused: 300 - 256 = 44 for
// Byte, 70000 - 65536 = 4464 for Short, and -1 becomes 65535 for Word. A text with a plus sign or
// trailing letters is refused. Dword64 refuses even a plain 5, and Char takes the first character
// of the text, so 65 stores the character 6.
INSTANTIATE_TEST_SUITE_P(
    Integers, GffSetFieldValue,
    ::testing::Values(SetCase{"Byte", "300", kSet, "Byte", {"44"}}, SetCase{"Byte", "-1", kSet, "Byte", {"255"}},
                      SetCase{"Byte", "12abc", kRefused, "Byte", {"10"}}, SetCase{"Byte", "", kRefused, "Byte", {"10"}},
                      SetCase{"Byte", "+5", kRefused, "Byte", {"10"}}, SetCase{"Word", "-1", kSet, "Word", {"65535"}},
                      SetCase{"Short", "70000", kSet, "Short", {"4464"}}, SetCase{"Short", "-2", kSet, "Short", {"-2"}},
                      SetCase{"Dword", "-1", kSet, "Dword", {"4294967295"}},
                      SetCase{"Dword", "4294967295", kSet, "Dword", {"4294967295"}},
                      SetCase{"Dword", "2147483648", kSet, "Dword", {"2147483648"}},
                      SetCase{"Int", "-2147483648", kSet, "Int", {"-2147483648"}},
                      SetCase{"Int64", "-9223372036854775808", kSet, "Int64", {"-9223372036854775808"}},
                      SetCase{"Dword64", "5", kRefused, "Dword64", {"10"}}, SetCase{"Char", "65", kSet, "Char", {"6"}},
                      SetCase{"Char", "", kRefused, "Char", {"c"}}));

// Comma and point both serve as the decimal mark, but a digit must follow it. Vectors are split at
// the bar with empty parts skipped, so 1||2|3|4 has four parts. A wrong number of parts changes
// nothing, whereas one unsuitable part keeps only its own old value: 1|x|3|4 over four halves
// gives 1|0.5|3|4 and still counts as refused.
INSTANTIATE_TEST_SUITE_P(
    Numbers, GffSetFieldValue,
    ::testing::Values(
        SetCase{"Float", "1,5", kSet, "Float", {"1.5"}}, SetCase{"Float", "1.5", kSet, "Float", {"1.5"}},
        SetCase{"Float", "1.", kRefused, "Float", {"10"}}, SetCase{"Float", ".5", kRefused, "Float", {"10"}},
        SetCase{"Float", "-,25", kSet, "Float", {"-0.25"}},
        SetCase{"Float", "0." + std::string(60, '0') + "1", kSet, "Float", {"0"}},
        SetCase{"Double", "2,5", kSet, "Double", {"2.5"}}, SetCase{"Double", "-7", kSet, "Double", {"-7"}},
        SetCase{"Orient", "0|0|0.7071|0.7071", kSet, "Orient", {"0|0|0.7071|0.7071"}},
        SetCase{"Orient", "1||2|3|4", kSet, "Orient", {"1|2|3|4"}},
        SetCase{"Orient", "1|2|3", kRefused, "Orient", {"0.5|0.5|0.5|0.5"}},
        SetCase{"Orient", "1|x|3|4", kRefused, "Orient", {"1|0.5|3|4"}},
        SetCase{"Pos", "1|2,5|3", kSet, "Pos", {"1|2.5|3"}}, SetCase{"Pos", "1|2|3|4", kRefused, "Pos", {"5|5|5"}}));

// ResRef text is lowercased and cut to 16 characters, here from 20. A localised string needs a
// selector: the bare label matches no field, while an unknown or unclosed selector matches the
// field but is refused. Selectors are case-sensitive, and text after the closing bracket is
// ignored. A language that has no substring is refused, not added.
INSTANTIATE_TEST_SUITE_P(
    Texts, GffSetFieldValue,
    ::testing::Values(SetCase{"ResRef", "AbCdEfGhIjKlMnOpQrSt", kSet, "ResRef", {"abcdefghijklmnop"}},
                      SetCase{"ExoString", "", kSet, "ExoString", {""}},
                      SetCase{"Void", "00", kRefused, "Void", {"01 02"}},
                      SetCase{"LocName(strref)", "-1", kSet, "LocName(strref)", {"-1"}},
                      SetCase{"LocName(strref)", "12", kSet, "LocName(strref)", {"12"}},
                      SetCase{"LocName(strref)", "x", kRefused, "LocName(strref)", {"5"}},
                      SetCase{"LocName(STRREF)", "12", kRefused, "LocName(strref)", {"5"}},
                      SetCase{"LocName", "12", kNoField, "LocName(strref)", {"5"}},
                      SetCase{"LocName(other)", "12", kRefused, "LocName(strref)", {"5"}},
                      SetCase{"LocName(lang0)", "Hello", kSet, "LocName(lang0)", {"Hello", "Hello"}},
                      SetCase{"LocName(lang9)", "Hello", kRefused, "LocName(lang0)", {"Hi", "Again"}},
                      SetCase{"LocName(lang2)junk", "Ciao", kSet, "LocName(lang2)", {"Ciao"}},
                      SetCase{"LocName(lang0", "x", kRefused, "LocName(lang0)", {"Hi", "Again"}},
                      SetCase{"LocName(lang)", "x", kRefused, "LocName(lang0)", {"Hi", "Again"}},
                      SetCase{"LocNam(lang0)", "x", kNoField, "LocName(lang0)", {"Hi", "Again"}}));

// These texts get past the shape check, so they are not merely refused, but the conversion that
// follows cannot represent or parse them. The expected message quotes the text as it reached the
// conversion.
struct ConvertCase {
  std::string path;
  std::string value;
  std::string message;
};

std::ostream& operator<<(std::ostream& out, const ConvertCase& c) { return out << c.path << " = " << c.value; }

class GffSetFieldValueConversion : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(GffSetFieldValueConversion, RaisesTheRunTimeConversionErrorAndChangesNothing) {
  const ConvertCase& c = GetParam();
  TGFFFileHandler gff;
  gff.LoadFromBytes(ValueFile());
  const std::vector<std::string> before = Lines(gff);
  // EGFFError is caught first so that the wrong kind of error gets its own failure message. FAIL
  // returns from the test body, so the dump comparison below runs only after the expected error
  // was caught.
  try {
    gff.SetFieldValue(c.path, c.value);
    FAIL() << "no conversion error";
  } catch (const kestrun::EGFFError&) {
    FAIL() << "raised the handler's own error";
  } catch (const common::EConvertError& e) {
    EXPECT_EQ(std::string(e.what()), c.message);
  }
  EXPECT_EQ(Lines(gff), before);
}

// 4294967296 is one more than a 32-bit Dword holds and 9223372036854775808 one more than a signed
// 64-bit value. The strref is read as signed, so it refuses the 4294967295 that a Dword accepts.
// In 1,5,0 only the first comma is turned into a point, hence 1.5,0 in the message. For Orient the
// third part fails after two good ones, yet the unchanged dump shows that neither was stored.
INSTANTIATE_TEST_SUITE_P(
    Cases, GffSetFieldValueConversion,
    ::testing::Values(ConvertCase{"Dword", "4294967296", "'4294967296' is not a valid integer value"},
                      ConvertCase{"Byte", "-", "'-' is not a valid integer value"},
                      ConvertCase{"Int64", "9223372036854775808", "'9223372036854775808' is not a valid integer value"},
                      ConvertCase{"LocName(strref)", "4294967295", "'4294967295' is not a valid integer value"},
                      ConvertCase{"LocName(lang-)", "x", "'-' is not a valid integer value"},
                      ConvertCase{"Float", "1.5.0", "'1.5.0' is not a valid floating point value"},
                      ConvertCase{"Double", "1,5,0", "'1.5,0' is not a valid floating point value"},
                      ConvertCase{"Float", "1" + std::string(40, '0'),
                                  "'1" + std::string(40, '0') + "' is not a valid floating point value"},
                      ConvertCase{"Orient", "1|2|3.3.3|4", "'3.3.3' is not a valid floating point value"}));

TEST(GffSetFieldValueLocString, SettingALanguageRecomputesTotalSize) {
  TGFFFileHandler gff;
  gff.LoadFromBytes(ValueFile());
  ASSERT_TRUE(gff.SetFieldValue("LocName(lang0)", "Hello"));
  const auto* loc = gff.FindField("LocName(strref)")->As<kestrun::TGFF_CExoLocString>();
  // TotalSize is 8 bytes for the string reference and the count, plus 8 bytes of language id and
  // length and the text for each substring. Hello replaces both Hi and Again, and Salut also has 5
  // characters, so the sum is 8 + 3 * 13 = 47.
  EXPECT_EQ(loc->TotalSize, 8 + (8 + 5) + (8 + 5) + (8 + 5));
}

TEST(GffSetFieldValueLocString, SetSubStringRefusesIndicesOutsideTheSubstrings) {
  kestrun::TGFF_CExoLocString loc;
  loc.StringCount = 1;
  loc.SubStrings.resize(1);
  // With a single substring only index 0 is valid, so -1 and 1 are the nearest values outside the
  // range on either side.
  for (int32_t index : {-1, 1}) {
    const kestrun::EGFFError e = GffErrorOf([&] { loc.SetSubString(index, "x"); });
    EXPECT_EQ(e.Code(), 21);
    EXPECT_STREQ(e.what(), "Invalid substring index when setting CExoLocString text!");
  }
  // The valid call also recomputes TotalSize from the new text: 8 + 8 + 4 = 20.
  loc.SetSubString(0, "abcd");
  EXPECT_EQ(loc.TotalSize, 8 + 8 + 4);
}

// A localised string and a plain field whose label holds the selector compete for one path: the
// one met first by the walk wins.
TEST(GffSetFieldValueOrder, FirstFieldInWalkOrderWinsBetweenSelectorAndPlainLabel) {
  // Both fields start at 1 and share a path, so each is placed first in turn. This shows that
  // position decides, not the kind of field.
  for (bool locFirst : {true, false}) {
    GffBuilder b;
    testsupport::GffStruct& s = b.Root().Struct("S");
    if (locFirst) s.LocString("X", 1);
    s.Int("X(strref)", 1);
    if (!locFirst) s.LocString("X", 1);
    TGFFFileHandler gff;
    gff.LoadFromBytes(b.Bytes());
    ASSERT_TRUE(gff.SetFieldValue("S\\X(strref)", "7"));
    EXPECT_EQ(gff.FindField("S\\X(strref)")->FieldType, locFirst ? kestrun::gftCExoLocString : kestrun::gftInt);
    // Both fields print a line with this path, in walk order; only the first one changed.
    EXPECT_EQ(ValuesAt(gff, "S\\X(strref)"), (std::vector<std::string>{"7", "1"}));
  }
}

// damage appends one broken reference to the root between the First struct and field C, which
// fixes what the search passes before it meets the bad index.
struct DamagedCase {
  const char* name;
  std::function<void(testsupport::GffStruct&)> damage;
  std::string message;
};

std::ostream& operator<<(std::ostream& out, const DamagedCase& c) { return out << c.name; }

class GffSetFieldValueDamaged : public ::testing::TestWithParam<DamagedCase> {};

// Indices are checked when the search meets them: fields before a bad index are still found, a
// path behind it or matching nothing raises the index error, every time it is asked for.
TEST_P(GffSetFieldValueDamaged, RaisesTheIndexErrorOnlyWhereTheWalkMeetsIt) {
  GffBuilder b;
  b.Root().Struct("First").Int("A", 1);
  GetParam().damage(b.Root());
  b.Root().Int("C", 3);
  TGFFFileHandler gff;
  gff.LoadFromBytes(b.Bytes());

  // First\A lies ahead of the damage, so the search ends before reaching it. C lies behind it and
  // Nope makes the walk go on, so both raise; asking for C again shows that a failed search leaves
  // nothing behind that hides the error.
  EXPECT_TRUE(gff.SetFieldValue("First\\A", "5"));
  for (const char* path : {"C", "Nope", "C"}) {
    const kestrun::EGFFError e = GffErrorOf([&] { gff.SetFieldValue(path, "5"); });
    EXPECT_EQ(std::string(e.what()), GetParam().message) << path;
  }
  // C is the last field added, so it is read by index, because a search by path would stop at the
  // damage. It must still hold 3 after the failed calls.
  EXPECT_EQ(gff.GetField(gff.Fields().size() - 1).As<kestrun::TGFF_SInt>()->Value, 3);
}

// In the last case a struct with a single field stores the field index directly instead of an
// offset to a list of indices. An index of 4000000000 exceeds a signed 32-bit number, so its
// message also checks that it is printed unsigned. The final lambda turns each name into a test
// name, so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Cases, GffSetFieldValueDamaged,
                         ::testing::Values(DamagedCase{"FieldIndex", [](auto& root) { root.FieldRef(99); },
                                                       "Invalid field index 99 specified in GetField!"},
                                           DamagedCase{"StructIndex", [](auto& root) { root.StructRef("S", 50); },
                                                       "Invalid struct index 50 specified in GetStruct!"},
                                           DamagedCase{"ListElement", [](auto& root) { root.List("L").AddRef(77); },
                                                       "Invalid struct index 77 specified in GetStruct!"},
                                           DamagedCase{"SingleFieldOfNestedStruct",
                                                       [](auto& root) { root.Struct("N").FieldRef(4000000000u); },
                                                       "Invalid field index 4000000000 specified in GetField!"}),
                         [](const ::testing::TestParamInfo<DamagedCase>& p) { return std::string(p.param.name); });

// Saving and reloading covers both places a long text can sit, a plain string and the first
// substring of a localised one.
TEST(GffSetFieldValueLimits, LongTextsAreWrittenAndReadBackWhole) {
  testsupport::TempFolder tmp;
  TGFFFileHandler gff;
  gff.LoadFromBytes(ValueFile());
  ASSERT_TRUE(gff.SetFieldValue("ExoString", std::string(5000, 'z')));
  ASSERT_TRUE(gff.SetFieldValue("LocName(lang0)", std::string(5000, 'y')));
  gff.SaveToFile(tmp.Path() / "long.gff");

  TGFFFileHandler again;
  again.LoadFromFile(tmp.Path() / "long.gff");
  EXPECT_EQ(again.FindField("ExoString")->As<kestrun::TGFF_CExoString>()->Chars, std::string(5000, 'z'));
  EXPECT_EQ(again.FindField("LocName(lang0)")->As<kestrun::TGFF_CExoLocString>()->SubStrings.at(0).Chars,
            std::string(5000, 'y'));
}

struct TextTest {
  std::string text;
  bool integer;
  bool number;
};

// Both functions test only the shape of a text, so a true result does not promise that it
// converts. A lone minus passes IsInteger and 1.5.0 passes IsNumber, and these are the texts that
// later raise a conversion error.
TEST(GffTextTests, IsIntegerAndIsNumber) {
  const std::vector<TextTest> cases = {
      {"0", true, true},      {"-12", true, true},   {"-", true, false},    {"", false, false},   {"+1", false, false},
      {"1-", false, false},   {" 1", false, false},  {"1a", false, false},  {"1.5", false, true}, {"1,5", false, true},
      {"1.5.0", false, true}, {"-.5", false, true},  {"1.", false, false},  {".5", false, false}, {"a", false, false},
      {"1 5", false, false},  {"--5", false, false}, {"1e5", false, false},
  };
  for (const TextTest& c : cases) {
    EXPECT_EQ(kestrun::IsInteger(c.text), c.integer) << c.text;
    EXPECT_EQ(kestrun::IsNumber(c.text), c.number) << c.text;
  }
  // A text that fails the shape check gives 0 instead of an exception.
  EXPECT_EQ(kestrun::TextToSingle("abc"), 0.0f);
  EXPECT_EQ(kestrun::TextToDouble("1."), 0.0);
}

// Authoring tools write very small numbers in exponent notation; the form of instruction files
// that published mods use takes them wherever a number goes, the early form keeps refusing them.
TEST(GffTextTests, ExponentNotationIsANumberOnlyWhereAsked) {
  using kestrun::TNumberSyntax;
  struct ExponentCase {
    std::string path;
    std::string value;
    // A refused text is expected to leave the field at the 10 from ValueFile, whichever syntax
    // refused it.
    bool taken; // with DecimalOrExponent; Decimal refuses every text with an exponent
    double expected;
  };
  // The Float expectation is a float literal widened to double, since the field rounds to float
  // first and the comparison is exact. With exponents allowed, a leading plus and a decimal comma
  // pass too: +1,5e1 is 15. 1E-60 is below the smallest float and becomes 0, while 1E and E5 lack
  // digits on one side.
  const std::vector<ExponentCase> cases = {
      {.path = "Double", .value = "1.22514845490862E-16", .taken = true, .expected = 1.22514845490862E-16},
      {.path = "Float", .value = "-8.40060238260776E-7", .taken = true, .expected = double(-8.40060238260776E-7f)},
      {.path = "Double", .value = "2e+3", .taken = true, .expected = 2000},
      {.path = "Double", .value = "+1,5e1", .taken = true, .expected = 15},
      {.path = "Float", .value = "1E-60", .taken = true, .expected = 0},
      {.path = "Double", .value = "1E", .taken = false, .expected = 10},
      {.path = "Double", .value = "E5", .taken = false, .expected = 10},
      {.path = "Double", .value = "1.5E-7x", .taken = false, .expected = 10},
      {.path = "Double", .value = "1e5e5", .taken = false, .expected = 10},
  };
  for (const ExponentCase& c : cases) {
    SCOPED_TRACE(c.value);
    for (const TNumberSyntax syntax : {TNumberSyntax::Decimal, TNumberSyntax::DecimalOrExponent}) {
      TGFFFileHandler gff;
      gff.LoadFromBytes(ValueFile());
      const bool taken = c.taken && syntax == TNumberSyntax::DecimalOrExponent;
      ASSERT_TRUE(gff.SetFieldValue(c.path, c.value, syntax));
      EXPECT_EQ(gff.ValueTaken(), taken);
      const kestrun::TGFF_Field* field = gff.FindField(c.path);
      const double held = c.path == "Float" ? double(field->As<kestrun::TGFF_SFloat>()->Value)
                                            : field->As<kestrun::TGFF_CDouble>()->Value;
      EXPECT_EQ(held, taken ? c.expected : 10);
    }
  }
  // Overflow is treated differently from underflow: 1E39 exceeds the largest float, about 3.4E38,
  // and raises.
  EXPECT_THROW(kestrun::TextToSingle("1E39", TNumberSyntax::DecimalOrExponent), common::EConvertError);

  TGFFFileHandler gff;
  gff.LoadFromBytes(ValueFile());
  // The chosen syntax must reach each part of a vector, not just single numbers.
  ASSERT_TRUE(gff.SetFieldValue("Orient", "1E-16|0|0|1", TNumberSyntax::DecimalOrExponent));
  EXPECT_TRUE(gff.ValueTaken());
}

// The process's locale decides neither the accepted decimal mark nor the digits written.
TEST(GffTextTests, DecimalMarkIsTheSameUnderAnyLocale) {
  struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  // The locale takes ownership of the facet and deletes it with its last copy, so the new needs no
  // matching delete. Swapping the global locale makes streams created afterwards use the comma by
  // default.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
  EXPECT_EQ(kestrun::TextToDouble("1.5"), 1.5);
  EXPECT_EQ(kestrun::TextToDouble("1,5"), 1.5);
  EXPECT_EQ(kestrun::TextToSingle("-0,125"), -0.125f);

  TGFFFileHandler gff;
  gff.LoadFromBytes(ValueFile());
  gff.SetFieldValue("Double", "2,25");
  EXPECT_EQ(ValuesAt(gff, "Double"), std::vector<std::string>{"2.25"});
  // The global locale belongs to the whole process, so it has to be put back or later tests in the
  // same run would inherit the comma.
  std::locale::global(previous);
}

} // namespace
