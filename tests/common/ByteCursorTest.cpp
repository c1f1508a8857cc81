/*
 * Pins down how ByteCursor walks over a byte string: fixed-width numbers, runs of bytes, text up
 * to a terminator, and peeking. Reads beyond the end raise ECursorRange, and the tests check
 * Position() after failures because a refused read must leave the cursor where it was. A section
 * name set beforehand travels with the error and appears in its message.
 */
#include "common/ByteCursor.h"

#include "common/ByteWriter.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

TEST(ByteCursor, ReadsLittleEndianAndRoundTripsWithWriter) {
  common::ByteWriter w;
  w.U8(0xAB);
  w.U16(0x1234);
  w.U32(0xDEADBEEF);
  w.U64(0x0102030405060708ull);
  // 1.5 and -2.25 have exact binary forms, so plain equality is right after the round trip.
  w.F32(1.5f);
  w.F64(-2.25);
  common::ByteCursor c(w.Data());
  EXPECT_EQ(c.U8(), 0xAB);
  EXPECT_EQ(c.U16(), 0x1234);
  EXPECT_EQ(c.U32(), 0xDEADBEEFu);
  EXPECT_EQ(c.U64(), 0x0102030405060708ull);
  EXPECT_EQ(c.F32(), 1.5f);
  EXPECT_EQ(c.F64(), -2.25);
  EXPECT_EQ(c.Remaining(), 0u);
}

TEST(ByteCursor, RefusesReadsPastTheEndWithoutOverflow) {
  const std::string data(6, 'x');
  common::ByteCursor c(data, "f.bin");
  c.Seek(4);
  // Four bytes from offset 4 would end at 8, past the size of 6.
  EXPECT_THROW(c.U32(), common::ECursorRange);
  EXPECT_EQ(c.Position(), 4u);
  // The offset just behind the last byte is a valid position; only going beyond it is refused.
  EXPECT_NO_THROW(c.Seek(6));
  EXPECT_THROW(c.Seek(7), common::ECursorRange);
  // 2 plus the largest size_t wraps round to 1, which a check on the sum would accept as lying
  // within 6 bytes. The same holds for Bytes below, called at position 6.
  EXPECT_FALSE(c.Fits(2, std::numeric_limits<size_t>::max()));
  EXPECT_THROW(c.Bytes(std::numeric_limits<size_t>::max()), common::ECursorRange);
  EXPECT_EQ(c.BytesUpTo(10).size(), 0u);
}

TEST(ByteCursor, TextUpToZeroCutsAtFirstZero) {
  // The length is given because a view built from the bare literal would already stop at the zero.
  EXPECT_EQ(common::TextUpToZero(std::string_view("TLK\0x", 5)), "TLK");
  EXPECT_EQ(common::TextUpToZero("V3.0"), "V3.0");
}

// One call of BytesBefore on fresh data. The limit counts the text without its terminator, while
// the position after a success lies behind the terminator: "abcd" and a zero pass a limit of 4 and
// end at 5. A text that is too long leaves the position at 0.
struct BeforeCase {
  const char* name;
  std::string data;
  size_t maxLength;
  std::optional<std::string> text; // nothing: refused as too long
  size_t positionAfter;
};

TEST(ByteCursor, BytesBeforeTakesATextUpToItsTerminatorWithinTheLimit) {
  const std::vector<BeforeCase> cases = {
      {.name = "terminator first", .data = std::string("\0ab", 3), .maxLength = 4, .text = "", .positionAfter = 1},
      {.name = "text within the limit",
       .data = std::string("abc\0d", 5),
       .maxLength = 4,
       .text = "abc",
       .positionAfter = 4},
      {.name = "text of exactly the limit",
       .data = std::string("abcd\0", 5),
       .maxLength = 4,
       .text = "abcd",
       .positionAfter = 5},
      {.name = "one byte over the limit",
       .data = std::string("abcde\0", 6),
       .maxLength = 4,
       .text = std::nullopt,
       .positionAfter = 0},
      {.name = "no limit",
       .data = std::string("abcdefgh\0", 9),
       .maxLength = std::numeric_limits<size_t>::max(),
       .text = "abcdefgh",
       .positionAfter = 9},
  };
  for (const BeforeCase& c : cases) {
    SCOPED_TRACE(c.name);
    common::ByteCursor cursor(c.data);
    EXPECT_EQ(cursor.BytesBefore('\0', c.maxLength), c.text);
    EXPECT_EQ(cursor.Position(), c.positionAfter);
  }
}

TEST(ByteCursor, BytesBeforeRaisesWhenTheDataEndsFirst) {
  // Three bytes remain after the skip, so the limits are equal to, above and far above what is
  // left. Even at 3 the result is an error and not the empty optional, since the data ends where
  // the terminator could still have stood.
  for (const size_t maxLength : {size_t{3}, size_t{4}, std::numeric_limits<size_t>::max()}) {
    common::ByteCursor cursor("xabc");
    cursor.Skip(1);
    EXPECT_THROW(cursor.BytesBefore('\0', maxLength), common::ECursorRange) << maxLength;
    EXPECT_EQ(cursor.Position(), 1u);
  }
}

// A reader names the part of its file it reads, so that its one translation of the cursor's error
// can say which part was cut short.
TEST(ByteCursor, TheRangeErrorNamesTheSectionBeingRead) {
  const std::string data(6, 'x');
  common::ByteCursor c(data, "f.bin");
  auto sectionOfFailure = [&c](auto read) {
    try {
      read();
    } catch (const common::ECursorRange& e) {
      return e.Section();
    }
    // Wrapped in std::string because both returns of the lambda must deduce the same type.
    return std::string("no failure");
  };
  EXPECT_EQ(sectionOfFailure([&] { c.Seek(7); }), "");
  c.SetSection("the table");
  EXPECT_EQ(sectionOfFailure([&] { c.Require(7); }), "the table");
  EXPECT_EQ(c.Position(), 0u);
  c.SetSection("the list of field", 12);
  EXPECT_EQ(sectionOfFailure([&] { c.Bytes(9); }), "the list of field 12");
  c.SetSection("the trailer");
  try {
    c.Seek(9);
    FAIL() << "no failure";
  } catch (const common::ECursorRange& e) {
    EXPECT_STREQ(e.what(), "Unexpected end of data in f.bin (the trailer): 0 bytes wanted at offset 9, size 6");
  }
}

TEST(ByteCursor, PeekUpToGivesWhatTheDataHoldsWithoutMoving) {
  common::ByteCursor c("abcdef");
  c.Skip(2);
  // The offset counts from the start of the data, not from the cursor, which stands at 2 here.
  EXPECT_EQ(c.PeekUpTo(1, 3), "bcd");
  EXPECT_EQ(c.PeekUpTo(4, 10), "ef");
  EXPECT_EQ(c.PeekUpTo(6, 1), "");
  EXPECT_EQ(c.PeekUpTo(std::numeric_limits<uint64_t>::max(), 1), "");
  EXPECT_EQ(c.Position(), 2u);
}

} // namespace
