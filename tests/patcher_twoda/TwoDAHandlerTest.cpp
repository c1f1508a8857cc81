/*
 * Checks how T2DAHandler loads, queries, changes and saves binary 2DA tables. Inputs come from
 * TwoDABuilder, or are put together byte by byte where damage must sit at an exact place. Take
 * turns a handler's table into a Snapshot, so that whole tables can be compared before and after
 * an action, and RaisedBy hands back the EDead that an action throws, for checks of its code and
 * text. The size limits are tested from both sides: the largest accepted size in one test, the
 * next one up among the damaged files.
 */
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

namespace {

using namespace twodatest;

// Comparing the whole snapshot also catches swapped rows or columns and cells read through a
// neighbour's offset. Both rows hold 10 under Cost, and a blank is reported as the text ****.
TEST_F(TwoDAHandlerTest, LoadsLabelsCellsAndBlanks) {
  T2DAHandler h;
  const fs::path file = Write(Small().Build());
  h.LoadFromFile(file);
  EXPECT_TRUE(h.Loaded());
  EXPECT_EQ(h.FileName(), file.string());
  const Snapshot expected{{"Label", "Cost", "Name"}, {"0", "1"}, {{"first", "10", "****"}, {"second", "10", "Blade"}}};
  EXPECT_EQ(Take(h), expected);
}

// Each size here is the last one accepted. The label block counts its tab and closing zero byte,
// so 4092 letters make 4094 bytes; one letter more is refused in the damaged-file test. Cell texts
// and row labels may have 4095 characters, and a table may lack either rows or columns.
TEST_F(TwoDAHandlerTest, LoadsTheBoundaryCasesThatStillFit) {
  struct Case {
    const char* name;
    std::string bytes;
    int32_t columns;
    int32_t rows;
  };
  const std::string longCell(4095, 'c');
  const std::string longRowLabel(4095, 'r');
  const std::vector<Case> cases = {
      {"column label block of 4094 bytes", TwoDABuilder().Columns({std::string(4092, 'a')}).Row("0", {"x"}).Build(), 1,
       1},
      {"cell text of 4095 characters", TwoDABuilder().Columns({"a"}).Row("0", {longCell}).Build(), 1, 1},
      {"row label of 4095 characters", TwoDABuilder().Columns({"a"}).Row(longRowLabel, {"x"}).Build(), 1, 1},
      {"rows without columns", TwoDABuilder().Row("0").Row("1").Build(), 0, 2},
      {"columns without rows", TwoDABuilder().Columns({"a", "b"}).Build(), 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    T2DAHandler h;
    h.LoadFromFile(Write(c.bytes));
    EXPECT_EQ(h.ColumnCount(), c.columns);
    EXPECT_EQ(h.RowCount(), c.rows);
  }
  // The counts above would still match if the long text had been cut short, so its content is
  // compared as well.
  T2DAHandler h;
  h.LoadFromFile(Write(TwoDABuilder().Columns({"a"}).Row("0", {longCell}).Build()));
  EXPECT_EQ(h.GetCellValue(0, 0), longCell);
}

// A column label counts only once its tab is reached. The six raw bytes are a, tab, b, tab, c and
// zero, so c has no tab and is dropped. Cell 2 must still land in column 1, which shows that the
// dropped text does not shift the cells.
TEST_F(TwoDAHandlerTest, TextAfterTheLastColumnTabIsDropped) {
  T2DAHandler h;
  h.LoadFromFile(Write(
      TwoDABuilder().Columns({"a", "b"}).RawColumnBlock(std::string("a\tb\tc\0", 6)).Row("0", {"1", "2"}).Build()));
  ASSERT_EQ(h.ColumnCount(), 2);
  EXPECT_EQ(h.GetColumnLabel(1), "b");
  EXPECT_EQ(h.GetCellValue(0, 1), "2");
}

// 9999 is the highest row count accepted. The table has 9999 * 64 = 639,936 cells but at most 311
// different texts, because of the modulo. Cell offsets are 16-bit, so a file of this size can work
// only if equal texts share their storage: the numbers 0 to 310 with their zero bytes take 20 +
// 270 + 844 = 1134 bytes.
TEST_F(TwoDAHandlerTest, RowCountOf9999LoadsAndSavesAgain) {
  TwoDABuilder big;
  std::vector<std::string> columns;
  for (int c = 0; c < 64; ++c) columns.push_back("C" + std::to_string(c));
  big.Columns(columns);
  for (int r = 0; r < 9999; ++r) {
    std::vector<std::string> cells;
    for (int c = 0; c < 64; ++c) cells.push_back(std::to_string((r * 7 + c * 13) % 311));
    big.Row(std::to_string(r), cells);
  }
  T2DAHandler h;
  h.LoadFromFile(Write(big.Build()));
  ASSERT_EQ(h.RowCount(), 9999);
  // Saving and loading again checks the written offsets as well, since a wrong one would show up
  // as a different cell text.
  h.SaveToFile(tmp.Path() / "out.2da");
  T2DAHandler back;
  back.LoadFromFile(tmp.Path() / "out.2da");
  EXPECT_EQ(Take(back), Take(h));
}

// One input that must fail to load: name labels the trace, bytes is the complete file content and
// code is the expected EDead code.
struct BrokenCase {
  const char* name;
  std::string bytes;
  int32_t code;
};

// A table of one column "a" and one row "0", up to where its cell offset begins.
std::string HeadOfOneCell() {
  // The explicit length of 12 keeps the zero byte that ends the label block; taken as a plain C
  // string, the text would stop before it. With the four-byte row count and the label "0" plus
  // tab, the head is 18 bytes long.
  common::ByteWriter w;
  w.Bytes(std::string_view("2DA V2.b\na\t\0", 12));
  w.I32(1);
  w.Bytes("0\t");
  return w.Take();
}

// Appends the offset table, one further 16-bit field and the text data to a head. Offsets count
// from the first byte of data, so offset 4 with four bytes of data points exactly at the end. The
// number of offsets must equal the cell count of the head, which is one for HeadOfOneCell.
std::string WithOffsets(const std::string& head, std::vector<uint16_t> offsets, const std::string& data) {
  common::ByteWriter w;
  w.Bytes(head);
  for (uint16_t o : offsets) w.U16(o);
  w.U16(0); // pass-through
  w.Bytes(data);
  return w.Take();
}

// Once the signature has been accepted, a failed load leaves no table behind, neither the old one
// nor a partly read one. Code 3 covers data that stops too early or breaks the layout, 4 too many
// rows, 5 an offset past the data and 6 an overlong cell text.
TEST_F(TwoDAHandlerTest, DamagedFilesRaiseTheirCodeAndLeaveTheHandlerEmpty) {
  const std::string head = HeadOfOneCell();
  const std::string good = TwoDABuilder().Columns({"a"}).Row("0", {"abc"}).Build();
  // The cuts are placed by counting bytes. Label block and row count take 12 + 4 = 16 bytes and
  // the two row labels four more, so 19 bytes lose only the last tab. Keeping head.size() + 1
  // bytes leaves half of a 16-bit offset. Offset 5 lies beyond its three bytes of data and gives
  // 5, whereas offset 4 over four bytes passes that check, finds nothing to read and gives 3.
  const std::vector<BrokenCase> cases = {
      {"column label block of 4095 bytes", TwoDABuilder().Columns({std::string(4093, 'a')}).Row("0", {"x"}).Build(), 3},
      {"column labels without their zero byte", "2DA V2.b\na\tb\t", 3},
      {"nothing after the signature", "2DA V2.b", 3},
      {"row count cut off", std::string("2DA V2.b\na\t\0\x01\x00", 14), 3},
      {"row count of 10000", TwoDABuilder().Columns({"a"}).RowCountField(10000).Build(), 4},
      {"negative row count", TwoDABuilder().Columns({"a"}).RowCountField(-1).Build(), 3},
      {"file ends inside the row labels", TwoDABuilder().Columns({"a"}).Row("0").Row("1").Build().substr(0, 19), 3},
      {"row label of 4096 characters", TwoDABuilder().Columns({"a"}).Row(std::string(4096, 'r'), {"x"}).Build(), 3},
      {"offset table cut off", good.substr(0, head.size() + 1), 3},
      {"cell offset beyond the end", WithOffsets(head, {5}, "abc\0"), 5},
      {"cell offset exactly at the end", WithOffsets(head, {4}, std::string("abc\0", 4)), 3},
      {"cell text cut off by the end", good.substr(0, good.size() - 1), 3},
      {"cell text of 4096 characters", TwoDABuilder().Columns({"a"}).Row("0", {std::string(4096, 'c')}).Build(), 6},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    T2DAHandler h;
    // A good table is loaded first, so that the empty handler below is the result of the failed
    // load and not just its starting state.
    h.LoadFromFile(Write(Small().Build(), "good.2da"));
    const fs::path file = Write(c.bytes, "broken.2da");
    const EDead e = RaisedBy([&] { h.LoadFromFile(file); });
    EXPECT_EQ(e.Code(), c.code) << e.what();
    EXPECT_FALSE(h.Loaded());
    // Code 11 is the one RowCount gives on a handler that has not loaded anything, so both states
    // look the same to a caller.
    EXPECT_EQ(RaisedBy([&] { h.RowCount(); }).Code(), 11);
    // The name already belongs to the broken file, unlike after a wrong signature, where the
    // former name stays.
    EXPECT_EQ(h.FileName(), file.string());
  }
}

// The signature is checked before the old table is given up, so a file of another kind changes
// neither the table nor the file name. The text form of 2DA has code 1 of its own; other content,
// including a file too short to hold a signature, gives 2.
TEST_F(TwoDAHandlerTest, WrongSignatureKeepsThePreviousTableLoaded) {
  const std::vector<BrokenCase> cases = {
      {"text-form table", "2DA V2.0\n\nLabel Cost\n0 a 1\n", 1},
      {"other file", "GFF V3.2 and more", 2},
      {"shorter than a signature", "2DA", 2},
  };
  const fs::path good = Write(Small().Build(), "good.2da");
  T2DAHandler h;
  h.LoadFromFile(good);
  const Snapshot before = Take(h);
  // The same handler goes through all cases, so damage done by one refused load would also show in
  // the next.
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    const EDead e = RaisedBy([&] { h.LoadFromFile(Write(c.bytes, "other.2da")); });
    EXPECT_EQ(e.Code(), c.code);
    EXPECT_TRUE(h.Loaded());
    EXPECT_EQ(Take(h), before);
    EXPECT_EQ(h.FileName(), good.string());
  }
  EXPECT_STREQ(RaisedBy([&] { h.LoadFromFile(Write("2DA V2.0", "t.2da")); }).what(),
               "Specified file was a 2DA file but not in binary format. That format is unhandled at this time. "
               "Unable to load.");
  EXPECT_STREQ(RaisedBy([&] { h.LoadFromFile(Write("2DA V2.c", "t.2da")); }).what(),
               "Specified file is not a valid binary 2DA file. Unable to load.");
}

// Pins the message texts for codes 3, 4, 5 and 6, in that order; the damaged-file test compares
// only the numbers.
TEST_F(TwoDAHandlerTest, LoadMessagesOfTheDamageCodes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"2DA V2.b\na", "Malformatted data encountered while reading 2DA! Unable to continue!"},
      {TwoDABuilder().Columns({"a"}).RowCountField(10000).Build(),
       "Sanity check failed, number of 2DA rows reported as unrealistically large! Load aborted."},
      {WithOffsets(HeadOfOneCell(), {9}, "x"),
       "Attempted to read past end of file while reading 2DA cell entry. Aborting..."},
      {TwoDABuilder().Columns({"a"}).Row("0", {std::string(5000, 'c')}).Build(),
       "Buffer overflow while reading 2DA cell entry. This is very bad."},
  };
  for (const auto& [bytes, message] : cases) {
    T2DAHandler h;
    EXPECT_EQ(RaisedBy([&] { h.LoadFromFile(Write(bytes)); }).what(), message);
  }
}

// A file that cannot be opened raises EFileOpenError, so callers have to handle it apart from the
// EDead codes for bad content.
TEST_F(TwoDAHandlerTest, MissingFileRaisesTheOpenError) {
  T2DAHandler h;
  EXPECT_THROW(h.LoadFromFile(tmp.Path() / "missing.2da"), common::EFileOpenError);
}

// New columns are labelled from one and new rows from zero: the column at index 5 becomes
// "Column6", the row at index 10 becomes "10". Each growing call returns the index of what it
// added.
TEST_F(TwoDAHandlerTest, GrowingOperationsLabelAndFillNewRowsAndColumns) {
  TwoDABuilder ten;
  ten.Columns({"c0", "c1", "c2", "c3", "c4"});
  for (int r = 0; r < 10; ++r) ten.Row("r" + std::to_string(r), {std::to_string(r), "x"});
  T2DAHandler h;
  h.LoadFromFile(Write(ten.Build()));

  EXPECT_EQ(h.AddColumn(), 5);
  EXPECT_EQ(h.GetColumnLabel(5), "Column6");
  EXPECT_EQ(h.GetCellValue(9, 5), "****");

  EXPECT_EQ(h.AddRow(), 10);
  EXPECT_EQ(h.GetRowLabel(10), "10");
  EXPECT_EQ(h.GetCellValue(10, 0), "****");

  // Index 11 follows from the row added just before. The copy takes the cells of row 3 but the
  // label passed in.
  EXPECT_EQ(h.CopyRow(3, "copy"), 11);
  EXPECT_EQ(h.GetRowLabel(11), "copy");
  EXPECT_EQ(h.GetCellValue(11, 0), "3");
  EXPECT_EQ(h.GetCellValue(11, 1), "x");
  // An empty label asks for the default one, which is the new row's index, as with AddRow.
  EXPECT_EQ(h.CopyRow(11, ""), 12);
  EXPECT_EQ(h.GetRowLabel(12), "12");

  const Snapshot before = Take(h);
  // A source row out of range gives -1 and adds nothing, where the getters and setters throw.
  // RowCount() itself is the first index past the end.
  EXPECT_EQ(h.CopyRow(-1, "no"), -1);
  EXPECT_EQ(h.CopyRow(h.RowCount(), "no"), -1);
  EXPECT_EQ(Take(h), before);
}

// When several labels match, the lowest index wins: "cOsT" fits columns 1 and 2 and gives 1. Bytes
// outside A to Z must be identical, so \xC4 does not match \xE4, although they are the two cases
// of one letter in Latin-1.
TEST_F(TwoDAHandlerTest, LabelLookupsFoldAsciiCaseAndReportMisses) {
  T2DAHandler h;
  const fs::path file = Write(TwoDABuilder()
                                  .Columns({"Label", "Cost", "COST"})
                                  .Row("Row\xC4", {"a"})
                                  .Row("row\xC4", {"b"})
                                  .Row("Spear", {"c"})
                                  .Build());
  h.LoadFromFile(file);
  EXPECT_EQ(h.ColumnIndexOf("cOsT"), 1);
  EXPECT_EQ(h.RowIndexOf("SPEAR"), 2);
  EXPECT_EQ(h.RowIndexOf("ROW\xC4"), 0);
  EXPECT_EQ(RaisedBy([&] { h.RowIndexOf("row\xE4"); }).Code(), 10) << "only A to Z are folded";

  // The column message names the loaded file, the row message does not.
  const EDead column = RaisedBy([&] { h.ColumnIndexOf("Price"); });
  EXPECT_EQ(column.Code(), 8);
  EXPECT_EQ(std::string(column.what()), "Unable to find a column matching the label Price in " + file.string() + "!");
  EXPECT_STREQ(RaisedBy([&] { h.RowIndexOf("Axe"); }).what(), "Unable to find a row matching the label Axe!");
}

// An empty text stays empty and is not turned into the blank marker ****.
TEST_F(TwoDAHandlerTest, SettersStoreTextsUnchanged) {
  T2DAHandler h;
  h.LoadFromFile(Write(Small().Build()));
  h.SetCellValue(0, 0, "");
  h.SetColumnLabel(2, "new");
  h.SetRowLabel(1, "");
  EXPECT_EQ(h.GetCellValue(0, 0), "");
  EXPECT_EQ(h.GetColumnLabel(2), "new");
  EXPECT_EQ(h.GetRowLabel(1), "");
}

// Cell searches are case-sensitive, unlike the label lookups, so "X" in row 1 is passed over. Only
// texts made of digits alone count as numbers: "0012" is 12, while "-5", "9 " and "3a" are
// skipped.
TEST_F(TwoDAHandlerTest, ColumnScansMatchExactTextsAndReadOnlyDecimalNumbers) {
  T2DAHandler h;
  h.LoadFromFile(Write(TwoDABuilder()
                           .Columns({"A", "B"})
                           .Row("7", {"x", "0012"})
                           .Row("x", {"X", "-5"})
                           .Row("03", {"x", "****"})
                           .Row("3a", {"y", "9 "})
                           .Build()));
  EXPECT_EQ(h.FindCellInColumn(0, "x"), 0);
  // The third argument is the first row to look at, so starting at 1 skips the match in row 0 and
  // finds the one in row 2.
  EXPECT_EQ(h.FindCellInColumn(0, "x", 1), 2);
  EXPECT_EQ(h.FindCellInColumn(0, "x", 3), -1);
  EXPECT_EQ(h.FindCellInColumn(0, "never stored"), -1);
  EXPECT_EQ(h.FindCellInColumn(1, "x"), -1);
  EXPECT_EQ(h.HighestNumberInColumn(1), 12);
  // Without a number in the column the result is 0, which a caller cannot tell from a stored 0.
  EXPECT_EQ(h.HighestNumberInColumn(0), 0);
  EXPECT_EQ(h.HighestNumberAmongRowLabels(), 7);

  h.ReplaceInColumn(0, "x", "z");
  // Replacing a text that does not occur changes nothing and raises no error.
  h.ReplaceInColumn(0, "never stored", "w");
  EXPECT_EQ(Take(h).cells,
            (std::vector<std::vector<std::string>>{{"z", "0012"}, {"X", "-5"}, {"z", "****"}, {"y", "9 "}}));

  // 2147483647 is the largest 32-bit signed value and still accepted. One more throws, and the
  // leading zeros show that the value decides, not the number of digits.
  h.SetCellValue(3, 1, "2147483647");
  EXPECT_EQ(h.HighestNumberInColumn(1), 2147483647);
  h.SetCellValue(1, 1, "00000000002147483648");
  EXPECT_THROW(h.HighestNumberInColumn(1), common::EConvertError);
  h.SetRowLabel(0, "99999999999");
  EXPECT_THROW(h.HighestNumberAmongRowLabels(), common::EConvertError);
}

// A call that must be refused, with the exact code and message expected; action receives the
// handler to run it on.
struct ErrorCase {
  int32_t code;
  const char* message;
  std::function<void(T2DAHandler&)> action;
};

// The scans report the codes of the cell or label access they stand for: finding and the highest
// number give 17, replacing gives 24 and the highest row label 15. Changing one of those messages
// therefore affects several operations.
TEST_F(TwoDAHandlerTest, EveryOperationRefusesWhenNothingIsLoaded) {
  const std::vector<ErrorCase> cases = {
      {7, "No 2da file has been loaded. Unable to look up column labels.", [](auto& h) { h.ColumnIndexOf("a"); }},
      {9, "No 2da file has been loaded. Unable to look up row labels.", [](auto& h) { h.RowIndexOf("a"); }},
      {11, "No 2da file has been loaded. Unable to look up row count.", [](auto& h) { h.RowCount(); }},
      {12, "No 2da file has been loaded. Unable to look up column count.", [](auto& h) { h.ColumnCount(); }},
      {13, "No 2da file has been loaded. Unable to look up column label.", [](auto& h) { h.GetColumnLabel(0); }},
      {15, "No 2da file has been loaded. Unable to look up row label.", [](auto& h) { h.GetRowLabel(0); }},
      {17, "No 2da file has been loaded. Unable to look up cell value.", [](auto& h) { h.GetCellValue(0, 0); }},
      {20, "No 2da file has been loaded. Unable to set column label.", [](auto& h) { h.SetColumnLabel(0, "a"); }},
      {22, "No 2da file has been loaded. Unable to set row label.", [](auto& h) { h.SetRowLabel(0, "a"); }},
      {24, "No 2da file has been loaded. Unable to set cell value.", [](auto& h) { h.SetCellValue(0, 0, "a"); }},
      {17, "No 2da file has been loaded. Unable to look up cell value.", [](auto& h) { h.FindCellInColumn(0, "a"); }},
      {17, "No 2da file has been loaded. Unable to look up cell value.", [](auto& h) { h.HighestNumberInColumn(0); }},
      {15, "No 2da file has been loaded. Unable to look up row label.",
       [](auto& h) { h.HighestNumberAmongRowLabels(); }},
      {24, "No 2da file has been loaded. Unable to set cell value.", [](auto& h) { h.ReplaceInColumn(0, "a", "b"); }},
      {27, "No 2da file has been loaded that can be saved.", [](auto& h) { h.SaveToFile("never.2da"); }},
      {29, "No 2da file has been loaded. Unable to add column.", [](auto& h) { h.AddColumn(); }},
      {30, "No 2da file has been loaded. Unable to copy row.", [](auto& h) { h.CopyRow(0, ""); }},
      {31, "No 2da file has been loaded. Unable to add row.", [](auto& h) { h.AddRow(); }},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.code);
    // A new handler for each case keeps the state at nothing loaded, whatever the earlier actions
    // did.
    T2DAHandler h;
    const EDead e = RaisedBy([&] { c.action(h); });
    EXPECT_EQ(e.Code(), c.code);
    EXPECT_STREQ(e.what(), c.message);
  }
  // The refusal has to come before the output file is created, or an empty file would be left in
  // the working directory.
  EXPECT_FALSE(fs::exists("never.2da"));
}

// The small table has three columns and two rows, so column 3 and row 2 are the first indexes past
// the end; -1 covers the other side. Row and column errors have separate codes, for example 18 and
// 19 when reading a cell.
TEST_F(TwoDAHandlerTest, IndexChecksRefuseOutOfRangeRowsAndColumns) {
  const std::vector<ErrorCase> cases = {
      {14, "Invalid column index specified, unable to look up column label.", [](auto& h) { h.GetColumnLabel(3); }},
      {14, "Invalid column index specified, unable to look up column label.", [](auto& h) { h.GetColumnLabel(-1); }},
      {16, "Invalid row index specified, unable to look up row label.", [](auto& h) { h.GetRowLabel(2); }},
      {18, "Invalid row index specified, unable to look up cell value.", [](auto& h) { h.GetCellValue(-1, 0); }},
      {19, "Invalid column index specified, unable to look up cell value.", [](auto& h) { h.GetCellValue(0, 3); }},
      {21, "Invalid column index specified, unable to set column label.", [](auto& h) { h.SetColumnLabel(3, ""); }},
      {23, "Invalid row index specified, unable to set row label.", [](auto& h) { h.SetRowLabel(-1, ""); }},
      {25, "Invalid row index specified, unable to set cell value.", [](auto& h) { h.SetCellValue(2, 0, ""); }},
      {26, "Invalid column index specified, unable to set cell value.", [](auto& h) { h.SetCellValue(0, -1, ""); }},
  };
  T2DAHandler h;
  h.LoadFromFile(Write(Small().Build()));
  const Snapshot before = Take(h);
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.code);
    const EDead e = RaisedBy([&] { c.action(h); });
    EXPECT_EQ(e.Code(), c.code);
    EXPECT_STREQ(e.what(), c.message);
  }
  // A single handler serves all cases, so this one comparison proves that none of the refused
  // setters wrote anything.
  EXPECT_EQ(Take(h), before);
}

// Columns without rows load fine but count as empty when saving. That gives 28, apart from 27 for
// no table at all; no file is created and the table stays loaded.
TEST_F(TwoDAHandlerTest, EmptyTableIsNotSaved) {
  T2DAHandler h;
  h.LoadFromFile(Write(TwoDABuilder().Columns({"a", "b"}).Build()));
  const EDead e = RaisedBy([&] { h.SaveToFile(tmp.Path() / "out.2da"); });
  EXPECT_EQ(e.Code(), 28);
  EXPECT_STREQ(e.what(), "The open 2da file is empty. There is no point in saving it.");
  EXPECT_FALSE(tmp.Exists("out.2da"));
  EXPECT_TRUE(h.Loaded());
}

// Row r holds T(r-1) in column 0 and T(r) in column 1, so the earlier-cell rule stores every text
// twice while sharing all equal texts stores it once.
TEST_F(TwoDAHandlerTest, SavingOntoAReadOnlyFileReplacesIt) {
  const fs::path target = Write(Small().Build());
  fs::permissions(target, fs::perms::owner_read);
  T2DAHandler h;
  h.LoadFromFile(target);
  // The added row makes the saved table differ from the file on disk, so the three rows read back
  // prove that the file was really replaced.
  h.AddRow();
  h.SaveToFile(target);
  EXPECT_FALSE(common::IsReadOnly(target));
  T2DAHandler back;
  back.LoadFromFile(target);
  EXPECT_EQ(back.RowCount(), 3);
}

// Cuts a valid file at each possible length, from 0 up to one byte short of complete. Only EDead
// is caught, so an exception of another type fails the test. The handler is new each time, which
// is why it must be empty after a wrong signature too.
TEST_F(TwoDAHandlerTest, EveryPrefixOfAValidFileLoadsOrRaisesEDead) {
  const std::string source = Small().Build();
  for (size_t length = 0; length < source.size(); ++length) {
    SCOPED_TRACE("prefix of " + std::to_string(length) + " bytes");
    T2DAHandler h;
    try {
      h.LoadFromFile(Write(source.substr(0, length)));
    } catch (const EDead&) {
      EXPECT_FALSE(h.Loaded());
    }
  }
}

} // namespace
