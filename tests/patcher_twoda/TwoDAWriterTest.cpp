#include "patcher/twoda/U2DAEdit.h"

#include "common/ByteWriter.h"
#include "common/FileHelpers.h"
#include "tests/patcher_twoda/TwoDAHandlerTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

// The writer: how texts are stored and shared, what round trips keep, and the tables the format
// cannot hold.
namespace {

using namespace twodatest;

TEST_F(TwoDAHandlerTest, WriterStoresTextsByTheEarlierCellRuleAndKeepsPassThroughBytes) {
  // "5" sits in column 2 of rows 0 and 1: stored once. "7" sits at row 0 column 3 and row 1
  // column 1: stored twice, because column 3 lies after column 1. "" differs from "****".
  T2DAHandler h;
  h.LoadFromFile(Write(TwoDABuilder()
                           .Columns({"a", "b", "c", "d"})
                           .Row("0", {"****", "x", "5", "7"})
                           .Row("1", {"****", "7", "5", "z"})
                           .PassThrough(0xAB, 0xCD)
                           .Build()));
  h.SetCellValue(1, 3, "");
  h.SaveToFile(tmp.Path() / "out.2da");

  common::ByteWriter expected;
  expected.Bytes("2DA V2.b\na\tb\tc\td\t");
  expected.U8(0);
  expected.I32(2);
  expected.Bytes("0\t1\t");
  for (uint16_t offset : {0, 1, 3, 5, 0, 7, 3, 9}) expected.U16(offset);
  expected.Bytes("\xAB\xCD");
  expected.Bytes(
      std::string_view("\0x\0"
                       "5\0"
                       "7\0"
                       "7\0"
                       "\0",
                       10));
  EXPECT_EQ(tmp.Read("out.2da"), expected.Data());
}

// The file the writer must produce by the literal rule: each cell's text is stored unless an
// earlier cell among rows 0..R and, in each, columns 0..C holds the same text, whose place it takes.
std::string LiteralRuleFile(const std::vector<std::string>& columns,
                            const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::vector<uint16_t>> offsets(rows.size());
  std::string data;
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < columns.size(); ++c) {
      std::optional<uint16_t> lent;
      for (size_t er = 0; er <= r && !lent; ++er) {
        for (size_t ec = 0; ec <= c && !lent && !(er == r && ec == c); ++ec) {
          if (rows[er][ec] == rows[r][c]) lent = offsets[er][ec];
        }
      }
      offsets[r].push_back(lent ? *lent : static_cast<uint16_t>(data.size()));
      if (lent) continue;
      if (rows[r][c] != "****") data += rows[r][c];
      data.push_back('\0');
    }
  }
  common::ByteWriter w;
  w.Bytes("2DA V2.b\n");
  for (const std::string& label : columns) w.Bytes(label + "\t");
  w.U8(0);
  w.I32(static_cast<int32_t>(rows.size()));
  for (size_t r = 0; r < rows.size(); ++r) w.Bytes(std::to_string(r) + "\t");
  for (const auto& row : offsets) w.U16s(row);
  w.U16(0);
  w.Bytes(data);
  return w.Take();
}

TEST_F(TwoDAHandlerTest, WriterFollowsTheLiteralRuleOnTablesSmallAndWide) {
  struct Shape {
    size_t rows, columns, texts;
  };
  // Few texts in a narrow table, and more texts than a table of texts by columns is kept for.
  for (const Shape shape : {Shape{60, 7, 6}, Shape{4, 1300, 10000}}) {
    std::mt19937 random(static_cast<uint32_t>(shape.columns));
    // Two-character labels: 1,300 columns fit the label block.
    const std::string symbols = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::vector<std::string> columns;
    for (size_t c = 0; c < shape.columns; ++c)
      columns.push_back({symbols[c / symbols.size()], symbols[c % symbols.size()]});
    std::vector<std::vector<std::string>> rows(shape.rows);
    TwoDABuilder builder;
    builder.Columns(columns);
    for (size_t r = 0; r < shape.rows; ++r) {
      for (size_t c = 0; c < shape.columns; ++c) {
        const size_t pick = random() % shape.texts;
        rows[r].push_back(pick == 0 ? "****" : "t" + std::to_string(pick));
      }
      builder.Row(std::to_string(r), rows[r]);
    }
    T2DAHandler h;
    h.LoadFromBytes(builder.Build(), "t.2da");
    EXPECT_EQ(h.SaveToBytes(), LiteralRuleFile(columns, rows)) << shape.columns << " columns";
  }
}

TEST_F(TwoDAHandlerTest, RoundTripKeepsContentAndRewritesByteIdentically) {
  T2DAHandler h;
  // A row label ends only at its tab, so a zero byte inside one is part of the label.
  h.LoadFromFile(Write(Small().Unshared().Row(std::string("2\0x", 3), {"a", "a", "10"}).Build()));
  EXPECT_EQ(h.GetRowLabel(2), std::string("2\0x", 3));
  const Snapshot original = Take(h);
  h.SaveToFile(tmp.Path() / "first.2da");
  T2DAHandler back;
  back.LoadFromFile(tmp.Path() / "first.2da");
  EXPECT_EQ(Take(back), original);
  back.SaveToFile(tmp.Path() / "second.2da");
  EXPECT_EQ(tmp.Read("second.2da"), tmp.Read("first.2da"));
  // signature and line end 9, column labels 17, row count 4, row labels 8, offsets 18
  EXPECT_EQ(tmp.Read("first.2da").substr(56, 2), "\x12\x34");
}

TEST_F(TwoDAHandlerTest, BytesInMemoryLoadAndSaveLikeTheFile) {
  const std::string source = Small().Build();
  T2DAHandler fromFile;
  fromFile.LoadFromFile(Write(source));
  T2DAHandler fromBytes;
  fromBytes.LoadFromBytes(source, "memory.2da");
  EXPECT_EQ(Take(fromBytes), Take(fromFile));
  EXPECT_EQ(fromBytes.FileName(), "memory.2da");
  fromFile.SaveToFile(tmp.Path() / "out.2da");
  EXPECT_EQ(fromBytes.SaveToBytes(), tmp.Read("out.2da"));

  // The codes and what they leave behind are those of the file load.
  EXPECT_EQ(RaisedBy([&] { fromBytes.LoadFromBytes("2DA V2.0\n", "text.2da"); }).Code(), 1);
  EXPECT_TRUE(fromBytes.Loaded());
  EXPECT_EQ(fromBytes.FileName(), "memory.2da");
  EXPECT_EQ(RaisedBy([&] { fromBytes.LoadFromBytes("2DA V2.b\na", "cut.2da"); }).Code(), 3);
  EXPECT_FALSE(fromBytes.Loaded());
  EXPECT_EQ(RaisedBy([&] { (void)fromBytes.SaveToBytes(); }).Code(), 27);
}

T2DAHandler StaggeredTable(testsupport::TempFolder& tmp, int texts, size_t length) {
  TwoDABuilder b;
  b.Columns({"prev", "this"});
  auto text = [length](int i) { return std::string(length, static_cast<char>('A' + i)); };
  for (int r = 0; r < texts; ++r) b.Row(std::to_string(r), {r == 0 ? "****" : text(r - 1), text(r)});
  T2DAHandler h;
  h.LoadFromFile(tmp.Write("big.2da", b.Build()));
  return h;
}

TEST_F(TwoDAHandlerTest, DataBeyond16BitOffsetsIsStoredWithEveryEqualTextShared) {
  T2DAHandler h = StaggeredTable(tmp, 10, 4000); // 80 KB the usual way, 40 KB shared
  h.SaveToFile(tmp.Path() / "out.2da");
  const std::string out = tmp.Read("out.2da");
  EXPECT_LT(out.size(), 10u * 4001u + 1000u);
  T2DAHandler back;
  back.LoadFromFile(tmp.Path() / "out.2da");
  EXPECT_EQ(Take(back), Take(h));
  back.SaveToFile(tmp.Path() / "again.2da");
  EXPECT_EQ(tmp.Read("again.2da"), out);
}

TEST_F(TwoDAHandlerTest, ACellBlockOverSixtyFiveThousandFiveHundredThirtyFiveBytesIsWrittenShared) {
  // Stored the usual way, each text twice: 1 + 31 * 2,114 = 65,535 bytes, the most a block holds.
  T2DAHandler fits = StaggeredTable(tmp, 16, 2113);
  std::vector<std::vector<std::string>> rows;
  for (int32_t r = 0; r < fits.RowCount(); ++r) rows.push_back({fits.GetCellValue(r, 0), fits.GetCellValue(r, 1)});
  EXPECT_EQ(fits.SaveToBytes(), LiteralRuleFile({"prev", "this"}, rows));

  // 1 + 17 * 3,855 = 65,536 bytes the usual way, although its last text starts within 16 bits;
  // with every equal text shared, 1 + 9 * 3,855.
  T2DAHandler over = StaggeredTable(tmp, 9, 3854);
  const std::string saved = over.SaveToBytes();
  const size_t header = 9 + 11 + 4 + 9 * 2 + 9 * 2 * 2 + 2;
  EXPECT_EQ(saved.size(), header + 1 + 9 * 3855);
  T2DAHandler back;
  back.LoadFromBytes(saved, "back.2da");
  EXPECT_EQ(Take(back), Take(over));
}

TEST_F(TwoDAHandlerTest, TablesTheFormatCannotHoldAreRefusedAndNothingIsWritten) {
  const fs::path target = tmp.Write("out.2da", "old content");
  auto expectRefused = [&](T2DAHandler& h, int32_t code) {
    const EDead e = RaisedBy([&] { h.SaveToFile(target); });
    EXPECT_EQ(e.Code(), code);
    if (code == 32) {
      EXPECT_STREQ(e.what(), "The 2da data is too large to be saved in the binary format.");
    }
    EXPECT_TRUE(tmp.Read("out.2da") == "old content");
  };
  {
    SCOPED_TRACE("a cell block over 65,535 bytes with every equal text shared");
    T2DAHandler h = StaggeredTable(tmp, 31, 2113); // shared: 1 + 31 * 2,114 = 65,535 bytes
    EXPECT_NO_THROW(h.SaveToFile(tmp.Path() / "fits.2da"));
    h.SetCellValue(30, 1, std::string(2114, 'q')); // one byte more, its text starting within 16 bits
    expectRefused(h, 32);
  }
  {
    SCOPED_TRACE("cell text of 4096 characters");
    T2DAHandler h;
    h.LoadFromFile(Write(Small().Build()));
    h.SetCellValue(1, 2, std::string(4096, 'x'));
    expectRefused(h, 32);
    h.SetCellValue(1, 2, std::string(4095, 'x'));
    EXPECT_NO_THROW(h.SaveToFile(tmp.Path() / "fits.2da"));
  }
  {
    SCOPED_TRACE("row label of 4096 characters");
    T2DAHandler h;
    h.LoadFromFile(Write(Small().Build()));
    h.SetRowLabel(0, std::string(4096, 'r'));
    expectRefused(h, 32);
  }
  {
    SCOPED_TRACE("column label block of 4095 bytes");
    T2DAHandler h;
    h.LoadFromFile(Write(TwoDABuilder().Columns({"a"}).Row("0").Build()));
    h.SetColumnLabel(0, std::string(4093, 'c'));
    expectRefused(h, 32);
    h.SetColumnLabel(0, std::string(4092, 'c'));
    EXPECT_NO_THROW(h.SaveToFile(tmp.Path() / "fits.2da"));
  }
  {
    SCOPED_TRACE("separators inside texts");
    T2DAHandler h;
    h.LoadFromFile(Write(Small().Build()));
    h.SetColumnLabel(0, "a\tb");
    expectRefused(h, 33);
    h.SetColumnLabel(0, "ab");
    h.SetRowLabel(0, "a\tb");
    expectRefused(h, 33);
    h.SetRowLabel(0, "0");
    h.SetCellValue(0, 0, std::string("a\0b", 3));
    expectRefused(h, 33);
  }
}

} // namespace
