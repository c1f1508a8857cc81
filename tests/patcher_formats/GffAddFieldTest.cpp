/*
 * Checks adding fields, structs and list elements to a loaded GFF file through AddField and
 * AddListElement. An addition names its parent by a path of labels and element numbers joined with
 * backslashes, an empty path being the root, and returns the path of what it made, which can be
 * the next parent. Results are judged by the handler's dump of the reloaded bytes and by
 * WalkSavedGff, which reads the bytes without the handler. Refusals must leave the file unchanged,
 * a struct left empty must be filled or taken back before saving, and lookups must stay right
 * after additions.
 */
#include "patcher/formats/UGFFHandler.h"

#include "tests/patcher_formats/GffTestHelpers.h"
#include "tests/support/GffBuilder.h"
#include "tests/support/GffWalker.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using gfftest::GffErrorOf;
using kestrun::TGFFAddResult;
using kestrun::TGFFFileHandler;
using kestrun::TGFFNewField;
using testsupport::GffBuilder;
using testsupport::WalkSavedGff;
using namespace kestrun; // the field types and outcomes

// Root: Hp (INT), FirstName (CExoLocString), Stats (a struct with one field), ItemList (two
// elements) and Empty (a list without elements). `moreItems` appends elements to ItemList, so a
// test can build the tree it expects after its additions.
std::string SmallFile(const std::function<void(testsupport::GffList& items)>& moreItems = nullptr) {
  GffBuilder b("UTC ");
  // FirstName has StrRef 5 and texts for the languages 0 and 3; the test for existing labels
  // relies on 3 being there and 5 not.
  b.Root().Int("Hp", 7).LocString("FirstName", 5, {{0, "Tom"}, {3, "Tomas"}});
  b.Root().Struct("Stats", 2).Byte("Str", 10);
  testsupport::GffList& items = b.Root().List("ItemList");
  items.Add(0).ResRef("Res", "sword").Word("Stack", 1);
  // The two elements are number 0 and 1, so the first one a test adds is ItemList\2.
  items.Add(1).ResRef("Res", "shield");
  // Runs before Empty is made, so the root's fields keep their order and the new elements are the
  // last of ItemList, where the handler puts them too.
  if (moreItems) moreItems(items);
  b.Root().List("Empty");
  return b.Bytes();
}

// A handler holding the file `bytes`.
struct Loaded : TGFFFileHandler {
  explicit Loaded(const std::string& bytes) { LoadFromBytes(bytes); }
};

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Reports a refusal with its message but lets the test go on, and hands back the result for its
// path.
TGFFAddResult Added(TGFFFileHandler& gff, const TGFFNewField& field) {
  const TGFFAddResult result = gff.AddField(field);
  EXPECT_EQ(result.Outcome, gaoAdded) << field.Label << ": " << result.Message;
  return result;
}

// dumped can hold several lines or none: a localised string has one for its StrRef and one per
// language, an empty list has none. walked holds the label, the type number and the value's bytes
// in hex, or for the struct its id.
struct TypeCase {
  TGFFNewField field;
  std::vector<std::string> dumped; // the new field's lines in the dump of the reloaded file
  std::string walked;              // its line in the independent walk of the saved bytes
};

// A field of each type is added to the root, saved and read back: the dump gains exactly its lines
// at the end (the root's last field), and the saved bytes hold the value as the type lays it out.
TEST(GffAddField, EachTypeIsSavedAndReadBackWithItsValue) {
  // Bytes stand with the lowest first. Values shorter than four bytes are padded with zeros, even
  // when negative: SHORT -32768 is 0080 and then 0000. Text begins with a four-byte length,
  // 0b000000 for 11 characters; a ResRef has a one-byte length and is put in lower case. The
  // localised string begins with the size of what follows: 4 for the StrRef, 4 for the count, 8 +
  // 2 for Hi and 8 + 5 for Salut make 31, or 1f. A decimal comma is taken like a point, so 1,5 is
  // dumped as 1.5.
  const std::vector<TypeCase> cases = {
      {{.Label = "Byte", .Type = gftByte, .Value = "255"}, {"Byte\tBYTE\t255"}, "Byte\t0\tff000000"},
      {{.Label = "Char", .Type = gftChar, .Value = "q"}, {"Char\tCHAR\tq"}, "Char\t1\t71000000"},
      {{.Label = "Word", .Type = gftWord, .Value = "65535"}, {"Word\tWORD\t65535"}, "Word\t2\tffff0000"},
      {{.Label = "Short", .Type = gftShort, .Value = "-32768"}, {"Short\tSHORT\t-32768"}, "Short\t3\t00800000"},
      {{.Label = "Dword", .Type = gftDword, .Value = "4294967295"}, {"Dword\tDWORD\t4294967295"}, "Dword\t4\tffffffff"},
      {{.Label = "Int", .Type = gftInt, .Value = "-2147483648"}, {"Int\tINT\t-2147483648"}, "Int\t5\t00000080"},
      {{.Label = "Dword64", .Type = gftDword64, .Value = "18446744073709551615"},
       {"Dword64\tDWORD64\t18446744073709551615"},
       "Dword64\t6\tffffffffffffffff"},
      {{.Label = "Int64", .Type = gftInt64, .Value = "-9223372036854775808"},
       {"Int64\tINT64\t-9223372036854775808"},
       "Int64\t7\t0000000000000080"},
      {{.Label = "Float", .Type = gftFloat, .Value = "1,5"}, {"Float\tFLOAT\t1.5"}, "Float\t8\t0000c03f"},
      {{.Label = "Double", .Type = gftDouble, .Value = "-2.25"},
       {"Double\tDOUBLE\t-2.25"},
       "Double\t9\t00000000000002c0"},
      {{.Label = "Text", .Type = gftCExoString, .Value = "Hello there"},
       {"Text\tCExoString\tHello there"},
       "Text\t10\t0b00000048656c6c6f207468657265"},
      {{.Label = "Res", .Type = gftCResRef, .Value = "Sword_01"},
       {"Res\tCResRef\tsword_01"},
       "Res\t11\t0873776f72645f3031"},
      {{.Label = "Loc", .Type = gftCExoLocString, .Value = "12", .Texts = {{0, "Hi"}, {3, "Salut"}}},
       {"Loc(strref)\tCExoLocString\t12", "Loc(lang0)\tCExoLocString\tHi", "Loc(lang3)\tCExoLocString\tSalut"},
       "Loc\t12\t1f0000000c0000000200000000000000020000004869030000000500000053616c7574"},
      {{.Label = "Blob", .Type = gftVoid, .Value = "00 ff 7A"}, {"Blob\tVOID\t00 ff 7a"}, "Blob\t13\t0300000000ff7a"},
      {{.Label = "Sub", .Type = gftStruct, .Value = "7"}, {"Sub\\Inner\tBYTE\t1"}, "Sub\tstruct\t7"},
      {{.Label = "Things", .Type = gftList}, {}, "Things\tlist\t0"},
      {{.Label = "Facing", .Type = gftOrientation, .Value = "0|0|0.5|1"},
       {"Facing\tOrientation\t0|0|0.5|1"},
       "Facing\t16\t00000000000000000000003f0000803f"},
      {{.Label = "Where", .Type = gftPosition, .Value = "1|2|3,5"},
       {"Where\tPosition\t1|2|3.5"},
       "Where\t17\t0000803f0000004000006040"},
  };
  // Since the new field is the root's last, the expected dump is this text with the new lines
  // behind it.
  const std::string before = kestrun::DumpGff(Loaded(SmallFile()));
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.field.Label);
    Loaded gff(SmallFile());
    const TGFFAddResult added = Added(gff, c.field);
    EXPECT_EQ(added.Path, c.field.Label);
    // A struct without fields cannot be saved; one field makes it visible in the dump.
    if (c.field.Type == gftStruct)
      Added(gff, {.ParentPath = added.Path, .Label = "Inner", .Type = gftByte, .Value = "1"});
    const std::string saved = gff.SaveToBytes();
    EXPECT_EQ(kestrun::DumpGff(Loaded(saved)), before + Joined(c.dumped));
    // An empty list leaves no line in the dump, so the walk is what shows that it was saved.
    const std::vector<std::string> walked = WalkSavedGff(saved);
    EXPECT_TRUE(std::find(walked.begin(), walked.end(), c.walked) != walked.end()) << Joined(walked);
  }
}

// A struct added to a list and filled through the paths the additions return, three levels deep,
// saves as the same tree a file built with those fields from the start has.
TEST(GffAddField, StructAddedToAListIsFilledThreeLevelsDeep) {
  Loaded gff(SmallFile());
  // A struct without a label, put into a list by AddField, becomes an element like one made by
  // AddListElement. It is the third, so its number is 2, while 5 is its struct id.
  const TGFFAddResult item = Added(gff, {.ParentPath = "ItemList", .Type = gftStruct, .Value = "5"});
  EXPECT_EQ(item.Path, "ItemList\\2");
  Added(gff, {.ParentPath = item.Path, .Label = "Res", .Type = gftCResRef, .Value = "helm"});
  // Structs and lists go in before their content, because the returned path is the parent of the
  // next addition.
  const TGFFAddResult props = Added(gff, {.ParentPath = item.Path, .Label = "Props", .Type = gftStruct, .Value = "9"});
  const TGFFAddResult effects = Added(gff, {.ParentPath = props.Path, .Label = "Effects", .Type = gftList});
  const TGFFAddResult effect = gff.AddListElement(effects.Path, "3");
  EXPECT_EQ(effect.Path, "ItemList\\2\\Props\\Effects\\0");
  Added(gff, {.ParentPath = effect.Path, .Label = "Power", .Type = gftInt, .Value = "4"});
  // -1 means no StrRef and is stored as 0xFFFFFFFF, as the expected file has it.
  Added(gff,
        {.ParentPath = effect.Path, .Label = "Name", .Type = gftCExoLocString, .Value = "-1", .Texts = {{0, "Glow"}}});

  const std::string expected = SmallFile([](testsupport::GffList& items) {
    items.Add(5)
        .ResRef("Res", "helm")
        .Struct("Props", 9)
        .List("Effects")
        .Add(3)
        .Int("Power", 4)
        .LocString("Name", 0xFFFFFFFF, {{0, "Glow"}});
  });
  // Trees are compared, not bytes, so the handler is free to lay out its fields and data in
  // another order than the builder.
  EXPECT_EQ(WalkSavedGff(gff.SaveToBytes()), WalkSavedGff(expected));
}

// Paths written by hand reach elements added earlier, for more additions and for SetFieldValue,
// and an element keeps its place before elements added after it.
TEST(GffAddField, PathsReachElementsAddedEarlier) {
  Loaded gff(SmallFile());
  ASSERT_TRUE(gff.AddListElement("ItemList", "10").Done());
  ASSERT_TRUE(gff.AddListElement("ItemList", "11").Done());
  // Element 3 is filled before element 2, so their fields are added in the opposite order to the
  // elements; a path must still lead to the right one.
  Added(gff, {.ParentPath = "ItemList\\3", .Label = "Tag", .Type = gftCExoString, .Value = "late"});
  Added(gff, {.ParentPath = "ItemList\\2", .Label = "Tag", .Type = gftCExoString, .Value = "early"});
  Added(gff, {.ParentPath = "ItemList\\2", .Label = "Charges", .Type = gftByte, .Value = "3"});
  EXPECT_TRUE(gff.SetFieldValue("ItemList\\3\\Tag", "changed"));
  EXPECT_TRUE(gff.ValueTaken());
  EXPECT_TRUE(gff.SetFieldValue("ItemList\\2\\Charges", "9"));

  const std::string expected = SmallFile([](testsupport::GffList& items) {
    items.Add(10).ExoString("Tag", "early").Byte("Charges", 9);
    items.Add(11).ExoString("Tag", "changed");
  });
  EXPECT_EQ(WalkSavedGff(gff.SaveToBytes()), WalkSavedGff(expected));
}

// A label the parent struct has already: with the same type it keeps its field and takes the
// value (a localised string keeps the languages not named), a list takes new elements, a struct
// its new id.
TEST(GffAddField, AnExistingLabelOfTheSameTypeTakesTheValue) {
  Loaded gff(SmallFile());
  // Setting an existing label must not make a second field, so this count has to hold afterwards.
  const size_t fields = gff.Fields().size();
  // FirstName gets -1 in place of StrRef 5 and Tim in place of Tom, keeps Tomas in language 3,
  // which the addition does not name, and gains language 5. ItemList is given without elements and
  // keeps the two it has.
  const std::vector<TGFFNewField> existing = {
      {.Label = "Hp", .Type = gftInt, .Value = "9"},
      {.Label = "FirstName", .Type = gftCExoLocString, .Value = "-1", .Texts = {{0, "Tim"}, {5, "Timo"}}},
      {.Label = "Stats", .Type = gftStruct, .Value = "4"},
      {.Label = "ItemList", .Type = gftList},
  };
  for (const TGFFNewField& field : existing) {
    const TGFFAddResult result = gff.AddField(field);
    EXPECT_EQ(result.Outcome, gaoExistingSet) << field.Label << ": " << result.Message;
    EXPECT_EQ(result.Path, field.Label);
  }
  EXPECT_EQ(gff.Fields().size(), fields);
  EXPECT_EQ(gff.AddListElement("ItemList", "6").Path, "ItemList\\2");
  Added(gff, {.ParentPath = "ItemList\\2", .Label = "Res", .Type = gftCResRef, .Value = "ring"});

  const std::string saved = gff.SaveToBytes();
  const Loaded again(saved);
  EXPECT_EQ(gfftest::ValuesAt(again, "Hp"), std::vector<std::string>{"9"});
  EXPECT_EQ(gfftest::ValuesAt(again, "FirstName(strref)"), std::vector<std::string>{"-1"});
  EXPECT_EQ(gfftest::ValuesAt(again, "FirstName(lang0)"), std::vector<std::string>{"Tim"});
  EXPECT_EQ(gfftest::ValuesAt(again, "FirstName(lang3)"), std::vector<std::string>{"Tomas"});
  EXPECT_EQ(gfftest::ValuesAt(again, "FirstName(lang5)"), std::vector<std::string>{"Timo"});
  EXPECT_EQ(gfftest::ValuesAt(again, "ItemList\\2\\Res"), std::vector<std::string>{"ring"});
  // The struct's new id is looked up in the walk, whose struct lines carry it; a dump lists the
  // fields inside a struct but not its id.
  const std::vector<std::string> walked = WalkSavedGff(saved);
  EXPECT_NE(std::find(walked.begin(), walked.end(), "Stats\tstruct\t4"), walked.end());
}

// outcome is the reason as a value the caller can test, message the full wording; both are
// compared exactly.
struct RefusedCase {
  const char* name;
  TGFFNewField field;
  TGFFAddOutcome outcome;
  std::string message;
};

// Every refusal says what is wrong and leaves the file exactly as it was.
TEST(GffAddField, RefusalsNameTheFaultAndChangeNothing) {
  // The first label has 17 letters, one more than fits. CHAR takes a character and not its code,
  // so 65 is refused as two characters. 256 converts to a number and then fails the range of BYTE,
  // which the message names; 9223372036854775808 already fails in the conversion for INT64, hence
  // the other wording in single quotes, as with 1.5.0. DWORD64 reaches beyond that limit, and its
  // message names its own range. Type 18 is the first number past the last type.
  const std::vector<RefusedCase> cases = {
      {"label too long",
       {.Label = "ABCDEFGHIJKLMNOPQ", .Type = gftInt, .Value = "1"},
       gaoLabelTooLong,
       "the label \"ABCDEFGHIJKLMNOPQ\" is longer than 16 characters"},
      {"parent missing",
       {.ParentPath = "ItemList\\5", .Label = "X", .Type = gftInt, .Value = "1"},
       gaoParentMissing,
       "no struct or list has the path \"ItemList\\5\""},
      {"parent is a value field",
       {.ParentPath = "Hp", .Label = "X", .Type = gftInt, .Value = "1"},
       gaoWrongParent,
       "\"Hp\" is a field of type INT, not a struct or list"},
      {"labelled field into a list",
       {.ParentPath = "ItemList", .Label = "X", .Type = gftInt, .Value = "1"},
       gaoNotListElement,
       "the list \"ItemList\" takes only structs without a label, not a field of type INT labelled \"X\""},
      {"labelled struct into a list",
       {.ParentPath = "ItemList", .Label = "X", .Type = gftStruct, .Value = "1"},
       gaoNotListElement,
       "the list \"ItemList\" takes only structs without a label, not a field of type Struct labelled \"X\""},
      {"struct without a label in a struct",
       {.ParentPath = "Stats", .Type = gftStruct, .Value = "1"},
       gaoLabelMissing,
       "a field of type Struct in a struct needs a label; only a struct added to a list has none"},
      {"label of another type",
       {.Label = "Hp", .Type = gftByte, .Value = "1"},
       gaoTypeClash,
       "\"Hp\" is already a field of type INT, not a field of type BYTE"},
      {"existing label, value refused",
       {.Label = "Hp", .Type = gftInt, .Value = "x"},
       gaoValueRefused,
       "\"x\" is not a whole number from -2147483648 to 2147483647 for a field of type INT"},
      {"unknown type",
       {.Label = "X", .Type = TGFFFieldType(18)},
       gaoUnknownType,
       "field type 18 is not one of 0 to 17"},
      {"byte above range",
       {.Label = "X", .Type = gftByte, .Value = "256"},
       gaoValueRefused,
       "\"256\" is not a whole number from 0 to 255 for a field of type BYTE"},
      {"byte below range",
       {.Label = "X", .Type = gftByte, .Value = "-1"},
       gaoValueRefused,
       "\"-1\" is not a whole number from 0 to 255 for a field of type BYTE"},
      {"short above range",
       {.Label = "X", .Type = gftShort, .Value = "40000"},
       gaoValueRefused,
       "\"40000\" is not a whole number from -32768 to 32767 for a field of type SHORT"},
      {"word not a number",
       {.Label = "X", .Type = gftWord, .Value = "12abc"},
       gaoValueRefused,
       "\"12abc\" is not a whole number from 0 to 65535 for a field of type WORD"},
      {"dword above range",
       {.Label = "X", .Type = gftDword, .Value = "4294967296"},
       gaoValueRefused,
       "\"4294967296\" is not a whole number from 0 to 4294967295 for a field of type DWORD"},
      {"int above range",
       {.Label = "X", .Type = gftInt, .Value = "2147483648"},
       gaoValueRefused,
       "\"2147483648\" is not a whole number from -2147483648 to 2147483647 for a field of type INT"},
      {"int64 beyond conversion",
       {.Label = "X", .Type = gftInt64, .Value = "9223372036854775808"},
       gaoValueRefused,
       "'9223372036854775808' is not a valid integer value"},
      {"dword64 negative",
       {.Label = "X", .Type = gftDword64, .Value = "-1"},
       gaoValueRefused,
       "\"-1\" is not a whole number from 0 to 18446744073709551615 for a field of type DWORD64"},
      {"dword64 above range",
       {.Label = "X", .Type = gftDword64, .Value = "18446744073709551616"},
       gaoValueRefused,
       "\"18446744073709551616\" is not a whole number from 0 to 18446744073709551615 for a field of type DWORD64"},
      {"char of two characters",
       {.Label = "X", .Type = gftChar, .Value = "65"},
       gaoValueRefused,
       "\"65\" is not one character for a field of type CHAR"},
      {"float with two marks",
       {.Label = "X", .Type = gftFloat, .Value = "1.5.0"},
       gaoValueRefused,
       "'1.5.0' is not a valid floating point value"},
      {"double with an exponent without digits",
       {.Label = "X", .Type = gftDouble, .Value = "1e"},
       gaoValueRefused,
       "\"1e\" is not a number for a field of type DOUBLE"},
      {"float with a word",
       {.Label = "X", .Type = gftFloat, .Value = "1.5E-1x"},
       gaoValueRefused,
       "\"1.5E-1x\" is not a number for a field of type FLOAT"},
      {"resref of 17 characters",
       {.Label = "X", .Type = gftCResRef, .Value = "abcdefghijklmnopq"},
       gaoValueRefused,
       "a field of type CResRef holds at most 16 characters, not 17"},
      {"void with a letter beyond f",
       {.Label = "X", .Type = gftVoid, .Value = "0g"},
       gaoValueRefused,
       "\"0g\" is not hex digits (two per byte) for a field of type VOID"},
      {"void with half a byte",
       {.Label = "X", .Type = gftVoid, .Value = "abc"},
       gaoValueRefused,
       "\"abc\" is not hex digits (two per byte) for a field of type VOID"},
      {"orientation of three numbers",
       {.Label = "X", .Type = gftOrientation, .Value = "1|2|3"},
       gaoValueRefused,
       "\"1|2|3\" is not 4 numbers separated by \"|\" for a field of type Orientation"},
      {"position with a word",
       {.Label = "X", .Type = gftPosition, .Value = "1|x|3"},
       gaoValueRefused,
       "\"1|x|3\" is not 3 numbers separated by \"|\" for a field of type Position"},
      {"localised string without a StrRef",
       {.Label = "X", .Type = gftCExoLocString, .Value = "x", .Texts = {{0, "Hi"}}},
       gaoValueRefused,
       "\"x\" is not a StrRef (a whole number, or -1 for none) for a field of type CExoLocString"},
      {"struct id below range",
       {.ParentPath = "ItemList", .Type = gftStruct, .Value = "-1"},
       gaoValueRefused,
       "\"-1\" is not a whole number from 0 to 4294967295 for a field of type Struct"},
  };
  // Saved by the handler and not taken from the builder, so that a difference can come from the
  // refused addition alone and not from the handler's own layout.
  const std::string original = Loaded(SmallFile()).SaveToBytes();
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded gff(SmallFile());
    const TGFFAddResult result = gff.AddField(c.field);
    EXPECT_EQ(result.Outcome, c.outcome);
    EXPECT_FALSE(result.Done());
    EXPECT_EQ(result.Message, c.message);
    // A refusal has no path. A caller must look at Done before using the path as a parent, because
    // an empty path means the root.
    EXPECT_EQ(result.Path, "");
    // Comparing the saved bytes can also show a label or data left behind without a field.
    EXPECT_EQ(gff.SaveToBytes(), original);
  }
}

TEST(GffAddField, AListElementNeedsAListAndAStructId) {
  Loaded gff(SmallFile());
  const std::string original = gff.SaveToBytes();
  // The calls run on one handler, in the order they stand in the braces. Stats would do as the
  // parent of a labelled field, but an element needs a list. An empty id is refused and not read
  // as 0.
  const std::vector<std::pair<TGFFAddResult, std::string>> refused = {
      {gff.AddListElement("Stats", "1"), "\"Stats\" is a struct, not a list"},
      {gff.AddListElement("Hp", "1"), "\"Hp\" is a field of type INT, not a struct or list"},
      {gff.AddListElement("Nope", "1"), "no struct or list has the path \"Nope\""},
      {gff.AddListElement("Empty", ""), "\"\" is not a whole number from 0 to 4294967295 for a field of type Struct"},
  };
  for (const auto& [result, message] : refused) {
    EXPECT_FALSE(result.Done());
    EXPECT_EQ(result.Message, message);
  }
  EXPECT_EQ(gff.SaveToBytes(), original);
}

// The reader refuses a struct without fields, so such a struct is never saved; the caller can take
// it back while it is the last thing added, and the file is then as it was.
TEST(GffAddField, AStructLeftEmptyIsNotSavedAndCanBeTakenBack) {
  testsupport::TempFolder tmp;
  // Both ways of making a struct must end alike: as an element of Empty and as a labelled field of
  // the root.
  for (bool element : {true, false}) {
    SCOPED_TRACE(element ? "list element" : "struct field");
    Loaded gff(SmallFile());
    const std::string original = gff.SaveToBytes();
    const TGFFAddResult added =
        element ? gff.AddListElement("Empty", "4") : gff.AddField({.Label = "Fresh", .Type = gftStruct, .Value = "0"});
    ASSERT_TRUE(added.Done());

    const kestrun::EGFFError e = GffErrorOf([&] { gff.SaveToFile(tmp.Path() / "x.utc"); });
    EXPECT_EQ(e.Code(), 25);
    // The number is the struct's position, not its id: the root is 0, Stats 1 and the two items 2
    // and 3, so the new struct is 4, whether its id is 4 or 0.
    EXPECT_EQ(std::string(e.what()), "Unable to save, struct 4 has no fields!");
    EXPECT_FALSE(std::filesystem::exists(tmp.Path() / "x.utc"));

    // Stats came with the file and has a field, so it is refused. The added struct is taken back
    // once, and the second call finds nothing to take.
    EXPECT_FALSE(gff.RemoveEmptyAddedStruct("Stats"));
    EXPECT_TRUE(gff.RemoveEmptyAddedStruct(added.Path));
    EXPECT_FALSE(gff.RemoveEmptyAddedStruct(added.Path));
    EXPECT_EQ(gff.SaveToBytes(), original);
    // A lookup below the removed path must find nothing rather than reach a struct that is gone.
    EXPECT_EQ(gff.FindField(added.Path + "\\X"), nullptr);
  }
}

// Two things stand in the way of taking a struct back: a field inside it, and a later addition.
// The second struct is still empty, but the field Later was added after it, so it stays.
TEST(GffAddField, OnlyAnEmptyStructThatWasAddedLastIsTakenBack) {
  Loaded gff(SmallFile());
  const TGFFAddResult filled = gff.AddListElement("Empty", "1");
  Added(gff, {.ParentPath = filled.Path, .Label = "X", .Type = gftByte, .Value = "1"});
  EXPECT_FALSE(gff.RemoveEmptyAddedStruct(filled.Path));
  const TGFFAddResult earlier = gff.AddListElement("Empty", "2");
  Added(gff, {.Label = "Later", .Type = gftByte, .Value = "1"});
  EXPECT_FALSE(gff.RemoveEmptyAddedStruct(earlier.Path));
}

// Structs added into one another and left empty (nested sections that all failed) are taken back
// from the innermost out, and the file is then as it was.
TEST(GffAddField, NestedEmptyStructsAreTakenBackInnermostFirst) {
  Loaded gff(SmallFile());
  const std::string original = gff.SaveToBytes();
  const TGFFAddResult element = gff.AddListElement("Empty", "1");
  const TGFFAddResult outer =
      Added(gff, {.ParentPath = element.Path, .Label = "Outer", .Type = gftStruct, .Value = "2"});
  const TGFFAddResult inner = Added(gff, {.ParentPath = outer.Path, .Label = "Inner", .Type = gftStruct, .Value = "3"});
  EXPECT_FALSE(gff.RemoveEmptyAddedStruct(outer.Path)) << "it holds Inner";
  // Taking Inner back also removes its field from Outer, so Outer becomes both empty and the last
  // addition, and the same then holds for the element.
  for (const std::string& path : {inner.Path, outer.Path, element.Path}) {
    // The path is asked for before and after, so the lookup has to forget it as soon as the struct
    // is gone.
    ASSERT_NE(gff.FindStruct(path), nullptr) << path;
    EXPECT_TRUE(gff.RemoveEmptyAddedStruct(path)) << path;
    EXPECT_EQ(gff.FindStruct(path), nullptr) << path;
  }
  EXPECT_EQ(gff.SaveToBytes(), original);
}

// A field of a damaged file may refer to a label beyond the table; a label appended at that index
// would become its label, so a new label is refused there while labels the table holds still serve.
TEST(GffAddField, ALabelIndexAFieldAlreadyUsesIsNotGivenToANewLabel) {
  GffBuilder b;
  b.Root().Int("A", 1).Raw(gftInt, 1, 2); // the table holds label 0 only
  Loaded gff(b.Bytes());
  const std::string before = kestrun::DumpGff(gff);

  const TGFFAddResult refused = gff.AddField({.Label = "New", .Type = gftInt, .Value = "3"});
  EXPECT_EQ(refused.Outcome, gaoDamagedLabels);
  EXPECT_EQ(refused.Message,
            "the label \"New\" cannot be added: field 1 already refers to label 1, beyond the "
            "file's label table");
  EXPECT_EQ(kestrun::DumpGff(gff), before);

  // A is at index 0 of the table, so no label has to be appended and the value can be set.
  EXPECT_EQ(gff.AddField({.Label = "A", .Type = gftInt, .Value = "4"}).Outcome, gaoExistingSet);
  // The damage is kept as it was: the second field still has no label after saving, and the dump
  // shows ERROR! in its place.
  EXPECT_EQ(kestrun::DumpGff(Loaded(gff.SaveToBytes())), "A\tINT\t4\nERROR!\tINT\t2\n");
}

// findsTheNewField is false in the one case where a field standing earlier in the tree keeps the
// path.
struct IndexCase {
  const char* name;
  std::function<void(testsupport::GffStruct& root)> build;
  TGFFNewField field;
  std::string path;      // a path whose field the addition may change
  bool findsTheNewField; // whether that path names the new field afterwards
};

// After an addition every path finds the field a fresh walk of the same tree finds: the index is
// kept, or built again where a new path meets one known already.
TEST(GffAddField, SearchesFindWhatAFreshWalkFinds) {
  // A backslash may stand inside a label, so a root field labelled S\B has the same path as field
  // B in struct S. The first one in tree order is found: with S in front the new field takes the
  // path, with the label in front the old field keeps it. The localised cases do the same with a
  // selector, since the StrRef of L and a field labelled L(strref) share one path.
  const std::vector<IndexCase> cases = {
      {"plain addition",
       [](auto& root) { root.Struct("S").Int("A", 1); },
       {.ParentPath = "S", .Label = "B", .Type = gftInt, .Value = "5"},
       "S\\B",
       true},
      {"a later label holding the same path",
       [](auto& root) {
         root.Struct("S").Int("A", 1);
         root.Int("S\\B", 2);
       },
       {.ParentPath = "S", .Label = "B", .Type = gftInt, .Value = "5"},
       "S\\B",
       true},
      {"an earlier label holding the same path",
       [](auto& root) {
         root.Int("S\\B", 2);
         root.Struct("S").Int("A", 1);
       },
       {.ParentPath = "S", .Label = "B", .Type = gftInt, .Value = "5"},
       "S\\B",
       false},
      {"a struct reached under two paths",
       [](auto& root) {
         testsupport::GffStruct& shared = root.Struct("P");
         shared.Int("A", 1);
         // Q refers to the same struct as P, so a field added under P must be found under Q too.
         root.StructRef("Q", shared.Index());
       },
       {.ParentPath = "P", .Label = "B", .Type = gftInt, .Value = "5"},
       "Q\\B",
       true},
      {"a localised string before a label holding its selector",
       [](auto& root) {
         root.Struct("S").Int("A", 1);
         root.Int("S\\L(strref)", 2);
       },
       {.ParentPath = "S", .Label = "L", .Type = gftCExoLocString, .Value = "3"},
       "S\\L(strref)",
       true},
      {"a label holding a selector before a localised string",
       [](auto& root) {
         root.Struct("S").Int("A", 1);
         root.LocString("S\\L", 2);
       },
       {.ParentPath = "S", .Label = "L(strref)", .Type = gftInt, .Value = "3"},
       "S\\L(strref)",
       true},
  };
  for (const IndexCase& c : cases) {
    SCOPED_TRACE(c.name);
    GffBuilder b;
    c.build(b.Root());
    Loaded gff(b.Bytes());
    gff.FindField("S\\A"); // the index exists before the addition
    Added(gff, c.field);
    // An added field is put at the end of the field array, so back() is the new one.
    EXPECT_EQ(gff.FindField(c.path) == &gff.Fields().back(), c.findsTheNewField);

    // The saved file keeps the fields in their order, so a fresh index names the same positions.
    const Loaded fresh(gff.SaveToBytes());
    // Asks for the path of each value field, also with the StrRef selector, so that plain labels
    // and localised strings meet the names they could be confused with.
    gff.WalkValueFields([&](uint32_t, const std::string& path) {
      for (const std::string& asked : {path, path + "(strref)"}) {
        const kestrun::TGFF_Field* ours = gff.FindField(asked);
        const kestrun::TGFF_Field* theirs = fresh.FindField(asked);
        const auto position = [](const TGFFFileHandler& h, const kestrun::TGFF_Field* f) {
          // Pointers into two handlers cannot be compared, but their distances from the start of
          // the field array can. A field not found gives -1, so a miss has to be a miss on both
          // sides.
          return f ? f - h.Fields().data() : -1;
        };
        EXPECT_EQ(position(gff, ours), position(fresh, theirs)) << asked;
      }
    });
  }
}

// A file of 50,000 fields takes 2,000 more: into list elements, into structs inside them, and in
// new elements. The saved bytes, walked without the handler, hold the tree a file built with those
// fields from the start holds.
TEST(GffAddField, TwoThousandFieldsAddedToFiftyThousandAreSavedAsOneTree) {
  // The ten fields are A to H, J, and K inside J, which makes 50,000. The additions are 500 fields
  // Note, 1000 fields New and 100 elements with 5 fields, together 2,000; a new element is itself
  // a struct and not a field.
  constexpr int kElements = 5000; // ten fields each
  // Must stay kElements / 5, because New goes into the elements whose number divides by 5.
  constexpr int kIntoElements = 1000;
  constexpr int kIntoStructs = 500;
  constexpr int kNewElements = 100; // five fields each, one of them a struct
  auto element = [](int i) { return "ItemList\\" + std::to_string(i); };
  // Returns the inner struct J, so that build can go on to add Note to it.
  auto fill = [](testsupport::GffStruct& item, int i) -> testsupport::GffStruct& {
    item.Int("A", i).Word("B", static_cast<uint16_t>(i)).ExoString("C", "item " + std::to_string(i));
    item.ResRef("D", "res" + std::to_string(i)).Float("E", static_cast<float>(i) / 4).Byte("F", 1);
    item.Dword("G", static_cast<uint32_t>(i) * 3).LocString("H", static_cast<uint32_t>(i), {{0, "name"}});
    return item.Struct("J", 1).Int("K", -i);
  };
  // Makes both the starting file and the expected one. Note stands behind K and New behind J
  // because the handler appends a field to the end of its struct.
  auto build = [&](bool withAdditions) {
    GffBuilder b("GIT ");
    testsupport::GffList& items = b.Root().List("ItemList");
    for (int i = 0; i < kElements; ++i) {
      testsupport::GffStruct& item = items.Add(static_cast<uint32_t>(i));
      testsupport::GffStruct& inner = fill(item, i);
      if (!withAdditions) continue;
      if (i < kIntoStructs) inner.ExoString("Note", "n" + std::to_string(i));
      if (i % 5 == 0) item.Dword("New", static_cast<uint32_t>(i));
    }
    for (int n = 0; withAdditions && n < kNewElements; ++n) {
      items.Add(7).Int("A", n).ExoString("C", "new").LocString("H", 0xFFFFFFFF, {{1, "x"}}).Struct("J", 2).Int("K", n);
    }
    return b.Bytes();
  };

  Loaded gff(build(false));
  ASSERT_EQ(gff.Fields().size(), size_t{kElements} * 10 + 1); // and the List field
  for (int i = 0; i < kIntoStructs; ++i) {
    Added(gff,
          {.ParentPath = element(i) + "\\J", .Label = "Note", .Type = gftCExoString, .Value = "n" + std::to_string(i)});
  }
  for (int i = 0; i < kElements; i += 5) {
    Added(gff, {.ParentPath = element(i), .Label = "New", .Type = gftDword, .Value = std::to_string(i)});
  }
  for (int n = 0; n < kNewElements; ++n) {
    // The list already holds 5000 elements, so the paths run from ItemList\5000 to ItemList\5099.
    const std::string item = gff.AddListElement("ItemList", "7").Path;
    Added(gff, {.ParentPath = item, .Label = "A", .Type = gftInt, .Value = std::to_string(n)});
    Added(gff, {.ParentPath = item, .Label = "C", .Type = gftCExoString, .Value = "new"});
    Added(gff, {.ParentPath = item, .Label = "H", .Type = gftCExoLocString, .Value = "-1", .Texts = {{1, "x"}}});
    const std::string inner = Added(gff, {.ParentPath = item, .Label = "J", .Type = gftStruct, .Value = "2"}).Path;
    Added(gff, {.ParentPath = inner, .Label = "K", .Type = gftInt, .Value = std::to_string(n)});
  }
  // 50,000 + 1 + 500 + 1000 + 500 = 52,001 fields.
  ASSERT_EQ(gff.Fields().size(), size_t{kElements} * 10 + 1 + kIntoStructs + kIntoElements + kNewElements * 5);
  EXPECT_EQ(WalkSavedGff(gff.SaveToBytes()), WalkSavedGff(build(true)));
}

} // namespace
