/*
 * Checks the INI reader against the rules of the Windows private profile functions. A text is
 * parsed once, and the reads then ask for values, keys or sections, ignoring letter case. The
 * first of several equal keys or sections wins; other calls tell what such repeats hide. A value
 * that is missing or unusable gives the caller's default, and long values and key lists are cut at
 * fixed sizes.
 */
#include "common/IniFile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using common::IniFile;

// The key is looked up in the section "Settings". An expected "<default>" means the key must not
// be found, which differs from a key that is there with an empty value.
struct StringCase {
  const char* text;
  const char* key;
  const char* expected;
};

class IniStringTest : public ::testing::TestWithParam<StringCase> {};

TEST_P(IniStringTest, ReadsValueByPrivateProfileRules) {
  const IniFile ini = IniFile::Parse(GetParam().text);
  EXPECT_EQ(ini.ReadString("Settings", GetParam().key, "<default>"), GetParam().expected);
}

// Only one pair of quotes is taken off, so ""twice"" keeps its inner pair, and a quote without a
// partner stays. A repeated section is ignored as a whole: B stands only in the second [SETTINGS]
// and is not found.
INSTANTIATE_TEST_SUITE_P(Values, IniStringTest,
                         ::testing::Values(StringCase{"[Settings]\nA=  spaced  \n", "A", "spaced"},
                                           StringCase{"[Settings]\nA=\"quoted value\"\n", "A", "quoted value"},
                                           StringCase{"[Settings]\nA=\"\"twice\"\"\n", "A", "\"twice\""},
                                           StringCase{"[Settings]\nA=\"open only\n", "A", "\"open only"},
                                           StringCase{"[settings]\nWindowCaption=x\n", "WINDOWCAPTION", "x"},
                                           StringCase{"[Settings]\nA=first\nA=second\n", "A", "first"},
                                           StringCase{"[Settings]\nA=one\n[SETTINGS]\nA=two\nB=b\n", "A", "one"},
                                           StringCase{"[Settings]\nA=one\n[SETTINGS]\nB=b\n", "B", "<default>"},
                                           StringCase{"[Settings]\n;A=comment\n", "A", "<default>"},
                                           StringCase{"A=outside\n[Settings]\n", "A", "<default>"},
                                           StringCase{"[Settings]\r\nA=crlf\r\n", "A", "crlf"},
                                           StringCase{"\xEF\xBB\xBF[Settings]\nA=bom\n", "A", "bom"},
                                           StringCase{"[Settings]\nA=\xE9t\xE9\n", "A", "\xE9t\xE9"},
                                           StringCase{"[Settings]\nA=x=y\n", "A", "x=y"},
                                           StringCase{"[Settings]\nMissing=\n", "Other", "<default>"},
                                           StringCase{"[Settings]\nEmpty=\n", "Empty", ""}));

struct IntCase {
  const char* value;
  int32_t expected;
};

class IniIntegerTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(IniIntegerTest, ReadsDecimalAndHexOrDefault) {
  // No case holds -77 as its value, so getting it back means the text was refused.
  const IniFile ini = IniFile::Parse(std::string("[S]\nN=") + GetParam().value + "\n");
  EXPECT_EQ(ini.ReadInteger("S", "N", -77), GetParam().expected);
}

// The whole text has to be a number: "12abc" is not read as 12, and "0x" has no digits. 0xFFFFFFFF
// fills all 32 bits and reads as -1, while 99999999999 does not fit and gives the default.
INSTANTIATE_TEST_SUITE_P(Values, IniIntegerTest,
                         ::testing::Values(IntCase{"12", 12}, IntCase{"-4", -4}, IntCase{"0x1F", 31},
                                           IntCase{"0X1f", 31}, IntCase{"12abc", -77}, IntCase{"abc", -77},
                                           IntCase{"", -77}, IntCase{"\"7\"", 7}, IntCase{"99999999999", -77},
                                           IntCase{"0xFFFFFFFF", -1}, IntCase{"0x", -77}));

// Zero and One are read with the opposite default, so the answer must come from the file. "true"
// is no integer, so Word gives whichever default is passed.
TEST(IniFile, BooleansAreIntegers) {
  const IniFile ini = IniFile::Parse("[S]\nZero=0\nOne=1\nTwo=2\nWord=true\n");
  EXPECT_FALSE(ini.ReadBool("S", "Zero", true));
  EXPECT_TRUE(ini.ReadBool("S", "One", false));
  EXPECT_TRUE(ini.ReadBool("S", "Two", false));
  EXPECT_FALSE(ini.ReadBool("S", "Word", false));
  EXPECT_TRUE(ini.ReadBool("S", "Word", true));
  EXPECT_TRUE(ini.ReadBool("S", "Missing", true));
}

TEST(IniFile, KeysKeepFileOrderAndRepeats) {
  const IniFile ini = IniFile::Parse("[List]\nb=1\nA=2\nb=3\n[Other]\nc=4\n");
  EXPECT_EQ(ini.Keys("LIST"), (std::vector<std::string>{"b", "A", "b"}));
  EXPECT_TRUE(ini.Keys("Nowhere").empty());
}

TEST(IniFile, TellsTheRepeatsThatReadsHide) {
  const IniFile ini = IniFile::Parse(
      "[List]\nb=1\nA=2\nB=3\n[Other]\nc=4\n[LIST]\nd=5\n[other]\n;none\n[Third]\n"
      "e=6\n[List]\nf=7\ng=8\n");
  EXPECT_EQ(ini.WrittenEntries("list"), (std::vector<IniFile::KeyValue>{{"b", "1"}, {"A", "2"}, {"B", "3"}}))
      << "each line's own value, though reads give the first";
  // The third key is "B", a repeat of "b", so a read gives 1 although its own line says 3.
  EXPECT_EQ(ini.Entries("list")[2].value, "1");
  // [LIST] loses d and the later [List] loses f and g, but [other] holds only a comment and is not
  // named.
  EXPECT_EQ(ini.IgnoredSections(), (std::vector<std::string>{"LIST", "List"}))
      << "each repeat with lost keys once; a repeat without keys loses nothing";
}

TEST(IniFile, SectionExistsOnlyWithAKey) {
  const IniFile ini = IniFile::Parse("[Empty]\n;nothing\n[Full]\nk=v\n");
  EXPECT_FALSE(ini.SectionExists("Empty"));
  EXPECT_TRUE(ini.SectionExists("full"));
  EXPECT_FALSE(ini.SectionExists("Missing"));
}

TEST(IniFile, SectionNamesListTheSectionsThatExist) {
  // "a" is empty, and its repeat "A" adds nothing; "b" repeats "B".
  const IniFile ini = IniFile::Parse("[B]\nx=1\n[a]\n[A]\ny=2\n[ C ]\nz=3\n[b]\nw=4\n");
  EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"B", "C"}));
  // A key before the first section belongs to none, and an empty section does not count.
  EXPECT_TRUE(IniFile::Parse("k=v\n[Empty]\n").SectionNames().empty());
}

TEST(IniFile, ValueIsCappedAt2047Characters) {
  const std::string longValue(3000, 'v');
  const IniFile ini = IniFile::Parse("[S]\nK=" + longValue + "\n");
  EXPECT_EQ(ini.ReadString("S", "K"), std::string(2047, 'v'));
}

// 163 names take 163 * 100 + 1 = 16301 bytes; one more would make 16401, over the limit.
TEST(IniFile, KeyListIsCappedAt16384Bytes) {
  // 99-character names take 100 bytes each in the list; with the final zero, 163 fit.
  std::string text = "[S]\n";
  for (int i = 0; i < 200; ++i) {
    // The number in front keeps the 200 names distinct, and the padding brings each to 99
    // characters.
    std::string name = std::to_string(1000 + i);
    text += name + std::string(99 - name.size(), 'k') + "=v\n";
  }
  const IniFile ini = IniFile::Parse(text);
  EXPECT_EQ(ini.Keys("S").size(), 163u);
  EXPECT_EQ(ini.Entries("S").size(), 163u);
}

// "B" stays in the list under its own spelling but gets the value of "b", hence "B=1". The key c
// is in a repeated section and does not appear.
TEST(IniFile, EntriesPairEveryListedKeyWithTheValueOfItsFirstOccurrence) {
  const IniFile ini = IniFile::Parse("[List]\nb=1\nA=2\nB=3\n[list]\nc=4\n");
  std::vector<std::string> pairs;
  for (const IniFile::KeyValue& e : ini.Entries("LIST")) pairs.push_back(e.key + "=" + e.value);
  EXPECT_EQ(pairs, (std::vector<std::string>{"b=1", "A=2", "B=1"}));
  EXPECT_TRUE(ini.Entries("Nowhere").empty());
}

// Loading a file that does not exist does not throw; the result reads like an empty file.
TEST(IniFile, MissingFileGivesDefaults) {
  const IniFile ini = IniFile::Load("/nonexistent/changes.ini");
  EXPECT_EQ(ini.ReadInteger("Settings", "LogLevel", 3), 3);
  EXPECT_FALSE(ini.SectionExists("Settings"));
}

} // namespace
