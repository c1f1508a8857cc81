/*
 * Pins the helpers for digits, integer conversion, ASCII case and name suggestions, mostly at the
 * edges of what they accept. The conversions refuse in different ways: DigitsToInt32 and
 * StrToInt32 throw EConvertError, while DigitsToUInt32 returns nullopt, so one cannot simply
 * replace another.
 */
#include "common/Text.h"

#include "common/Errors.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(Text, IsDigitsAcceptsOnlyPlainDigits) {
  EXPECT_TRUE(common::IsDigits("007"));
  for (const char* text : {"", "-1", "+1", "12a", "1 ", " 1"}) EXPECT_FALSE(common::IsDigits(text)) << text;
}

TEST(Text, DigitsToInt32RefusesOverflow) {
  EXPECT_EQ(common::DigitsToInt32("2147483647"), 2147483647);
  EXPECT_THROW(common::DigitsToInt32("2147483648"), common::EConvertError);
  EXPECT_EQ(common::DigitsToUInt32("4294967295"), 4294967295u);
  for (const char* text : {"4294967296", "99999999999999999999", "-1", "", "1 "}) {
    EXPECT_EQ(common::DigitsToUInt32(text), std::nullopt) << text;
  }
}

TEST(Text, StrToInt32FollowsRunTimeConversion) {
  EXPECT_EQ(common::StrToInt32("  -12"), -12);
  EXPECT_EQ(common::StrToInt32("$1F"), 31);
  EXPECT_EQ(common::StrToInt32("0x10"), 16);
  EXPECT_EQ(common::StrToInt32("-2147483648"), INT32_MIN);
  // Leading spaces are accepted above, but a trailing one is refused, and so is a sign without
  // digits.
  for (const char* bad : {"", "-", "12 ", "abc", "2147483648", "1.5"}) {
    // A try block is used because the message is compared as well as the type; ADD_FAILURE reports
    // an input that was converted after all.
    try {
      common::StrToInt32(bad);
      ADD_FAILURE() << bad;
    } catch (const common::EConvertError& e) {
      EXPECT_EQ(std::string(e.what()), "'" + std::string(bad) + "' is not a valid integer value");
    }
  }
}

TEST(Text, CaseFoldingTouchesOnlyAsciiLetters) {
  EXPECT_TRUE(common::EqualsIgnoreCase("Cost", "COST"));
  // These bytes are the two cases of one accented letter in Windows-1252. They stay different
  // because folding stops at A to Z, which also keeps it from changing bytes inside a UTF-8
  // sequence.
  EXPECT_FALSE(common::EqualsIgnoreCase("\xE9", "\xC9"));
  EXPECT_EQ(common::ToLowerAscii("AbC\xC9"), "abc\xC9");
}

TEST(Text, NearestNameSuggestsOnlyALikelyMisspelling) {
  const std::vector<std::string> keys = {"FieldType", "Label", "Value", "LogLevel", "Path"};
  const struct {
    const char* name;
    std::optional<std::string> nearest;
  } cases[] = {
      {"Lable", "Label"},         // two letters swapped
      {"LogLevl", "LogLevel"},    // one left out
      {"fieldtype", "FieldType"}, // letter case alone
      {"Value", std::nullopt},    // the name itself
      {"Colour", std::nullopt},   // nothing near
      {"Pth", "Path"},            // one letter of a short name
      {"Vl", std::nullopt},       // too little left of it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(common::NearestName(c.name, keys), c.nearest);
  }
}

} // namespace
