#include "common/ByteCursor.h"

#include "common/ByteWriter.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(ByteCursor, ReadsLittleEndianAndRoundTripsWithWriter) {
  common::ByteWriter w;
  w.U8(0xAB);
  w.U16(0x1234);
  w.U32(0xDEADBEEF);
  w.U64(0x0102030405060708ull);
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
  EXPECT_THROW(c.U32(), common::ECursorRange);
  EXPECT_EQ(c.Position(), 4u);
  EXPECT_NO_THROW(c.Seek(6));
  EXPECT_THROW(c.Seek(7), common::ECursorRange);
  EXPECT_FALSE(c.Fits(2, std::numeric_limits<size_t>::max()));
  EXPECT_THROW(c.Bytes(std::numeric_limits<size_t>::max()), common::ECursorRange);
  EXPECT_EQ(c.BytesUpTo(10).size(), 0u);
}

TEST(ByteCursor, TextUpToZeroCutsAtFirstZero) {
  EXPECT_EQ(common::TextUpToZero(std::string_view("TLK\0x", 5)), "TLK");
  EXPECT_EQ(common::TextUpToZero("V3.0"), "V3.0");
}

} // namespace
