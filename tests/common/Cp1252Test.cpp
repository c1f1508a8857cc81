/*
 * Tests the conversion between CP1252 and UTF-8, for whole strings and for single characters, and
 * the decoder NextUtf8Char. The decoder reports through its result whether a character was read
 * and moves the position itself, by one byte when the input is malformed.
 */
#include "common/Cp1252.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Cp1252, EveryByteSurvivesTheRoundTripThroughUtf8) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(common::Utf8ToCp1252(common::Cp1252ToUtf8(all)), all);
  // CP1252 leaves a few bytes, such as 0x81, without a character; they too need a distinct
  // counterpart to come back unchanged.
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(common::Cp1252ByteOf(common::Cp1252CharOf(static_cast<unsigned char>(b))), b) << b;
  }
}

TEST(Cp1252, MapsTheHighCharactersAndRefusesOthers) {
  EXPECT_EQ(common::Cp1252CharOf(0x95), U'\u2022');
  EXPECT_EQ(common::Cp1252CharOf(0x80), U'\u20AC');
  EXPECT_EQ(common::Cp1252ByteOf(U'\u2019'), 0x92);
  EXPECT_EQ(common::Cp1252ByteOf(U'\u0101'), -1);
  // The two bytes form one valid character, U+0101, so it becomes a single question mark;
  // malformed bytes get one each.
  EXPECT_EQ(common::Utf8ToCp1252("a\xC4\x81z"), "a?z");
}

TEST(Cp1252, Utf8DecodingStepsOverMalformedBytesOneAtATime) {
  // A three-byte character lacking its last byte, then A and an emoji. The literal is split
  // because A would otherwise be read as part of the hex escape.
  const std::string text =
      "\xE2\x82"
      "A\xF0\x9F\x98\x80";
  size_t pos = 0;
  char32_t ch = 0;
  EXPECT_FALSE(common::NextUtf8Char(text, pos, ch));
  EXPECT_EQ(pos, 1u);
  EXPECT_FALSE(common::NextUtf8Char(text, pos, ch));
  ASSERT_TRUE(common::NextUtf8Char(text, pos, ch));
  EXPECT_EQ(ch, U'A');
  ASSERT_TRUE(common::NextUtf8Char(text, pos, ch));
  EXPECT_EQ(ch, U'\U0001F600');
  EXPECT_EQ(pos, text.size());
  std::string encoded;
  common::AppendUtf8(encoded, U'\U0001F600');
  EXPECT_EQ(encoded, "\xF0\x9F\x98\x80");
}

TEST(Cp1252, Utf8DecodingRefusesOtherSpellingsAndNonCharacters) {
  // Each is refused at its first byte: overlong "/" and U+04C4, a surrogate, beyond U+10FFFF.
  for (const std::string text : {"\xC0\xAF", "\xE0\x93\x84", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
    size_t pos = 0;
    char32_t ch = 0;
    EXPECT_FALSE(common::NextUtf8Char(text, pos, ch)) << text;
    EXPECT_EQ(pos, 1u);
  }
  EXPECT_EQ(common::Utf8ToCp1252("a\xC0\xAFz"), "a??z");
  // The boundaries themselves are UTF-8.
  const std::string edges = "\xC2\x80\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF";
  std::vector<char32_t> decoded;
  // The loop has no step of its own: each successful decode moves pos on, and a failed one ends
  // the test.
  for (size_t pos = 0; pos < edges.size();) {
    char32_t ch = 0;
    ASSERT_TRUE(common::NextUtf8Char(edges, pos, ch));
    decoded.push_back(ch);
  }
  EXPECT_EQ(decoded, (std::vector<char32_t>{0x80, 0x800, 0xFFFF, 0x10000, 0x10FFFF}));
}

} // namespace
