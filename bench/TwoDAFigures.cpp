// Figure 2: saving a 9,999-row, 64-column table, against writing as many bytes and against the
// literal search of every earlier cell (rows 0..R, columns 0..C) for one with the same text.

#include "bench/Figures.h"

#include "common/AtomicFile.h"
#include "common/ByteWriter.h"
#include "patcher/twoda/U2DAEdit.h"
#include "tests/support/TwoDABuilder.h"

#include <cmath>

namespace benchfig {

namespace {

constexpr int kRows = 9999;
constexpr int kColumns = 64;
constexpr int kSliceRows = 100;

// Cell texts the way game tables repeat them: a name column, blanks, small numbers, model names
// from a short list, string numbers, flags.
std::string Cell(std::mt19937& random, int row, int column) {
  const uint32_t pick = random() % 100;
  switch (column % 8) {
    case 0:
      return column == 0 ? "name_" + std::to_string(row % 2000) : std::to_string(random() % 16);
    case 1:
      return pick < 50 ? "****" : std::to_string(random() % 40);
    case 2:
      return pick < 30 ? "****" : "it_" + std::to_string(random() % 200);
    case 3:
      return column == 3 ? std::to_string(1000 + random() % 3000) : std::to_string(random() % 8);
    case 4:
      return pick < 70 ? "0" : "1";
    case 5:
      return pick < 40 ? "****" : std::to_string((random() % 20) * 5);
    case 6:
      return pick < 20 ? "****" : "0x" + std::to_string(random() % 64);
    default:
      return std::to_string(random() % 100) + "." + std::to_string(random() % 10);
  }
}

std::string LargeTable() {
  std::mt19937 random(3);
  testsupport::TwoDABuilder builder;
  std::vector<std::string> columns;
  for (int c = 0; c < kColumns; ++c) columns.push_back("Col" + std::to_string(c));
  builder.Columns(columns);
  for (int r = 0; r < kRows; ++r) {
    std::vector<std::string> cells;
    for (int c = 0; c < kColumns; ++c) cells.push_back(Cell(random, r, c));
    builder.Row(std::to_string(r), std::move(cells));
  }
  return builder.Build();
}

// The cell layout by the literal search, for the first `rows` rows: each cell's text is stored once
// unless an earlier cell among rows 0..R and columns 0..C holds the same text.
size_t LiteralLayout(const kestrun::T2DAHandler& table, int rows) {
  const int columns = table.ColumnCount();
  std::vector<uint32_t> positions(static_cast<size_t>(rows) * columns);
  std::string data;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const std::string text = table.GetCellValue(r, c);
      bool found = false;
      for (int er = 0; er <= r && !found; ++er) {
        for (int ec = 0; ec <= c && !found; ++ec) {
          if (er == r && ec == c) break;
          if (table.GetCellValue(er, ec) == text) {
            positions[static_cast<size_t>(r) * columns + c] = positions[static_cast<size_t>(er) * columns + ec];
            found = true;
          }
        }
      }
      if (found) continue;
      positions[static_cast<size_t>(r) * columns + c] = static_cast<uint32_t>(data.size());
      if (text != "****") data += text;
      data.push_back('\0');
    }
  }
  return data.size() + positions.size();
}

} // namespace

void TwoDASaveFigures() {
  ScratchFolder root("2da");
  kestrun::T2DAHandler table;
  table.LoadFromBytes(LargeTable(), "big.2da");
  const fs::path target = root.Path() / "big.2da";

  const double ours = MedianMs(nullptr, [&] { table.SaveToFile(target); });
  const std::string same(static_cast<size_t>(fs::file_size(target)), 'x');
  const double write = MedianMs(nullptr, [&] { common::AtomicFile::WriteWholeFile(root.Path() / "raw.bin", same); });
  Report("2da-save", ours, write, 3.0, std::to_string(same.size()) + " bytes");

  // The literal search grows faster than the rows; its growth is measured between two slices and
  // carried on to the whole table.
  volatile size_t sink = 0;
  const double small = MedianMs(
      nullptr, [&] { sink = sink + LiteralLayout(table, kSliceRows); }, 3);
  const double large = MedianMs(
      nullptr, [&] { sink = sink + LiteralLayout(table, 2 * kSliceRows); }, 3);
  const double growth = std::clamp(std::log2(large / small), 1.0, 2.0);
  const double literal = large * std::pow(double{kRows} / (2 * kSliceRows), growth) + write;
  char note[160];
  std::snprintf(note, sizeof note, "literal search measured on the first %d and %d rows, scaled by their growth n^%.2f",
                kSliceRows, 2 * kSliceRows, growth);
  Report("2da-save-vs-literal-search", ours, literal, 0.01, note);
}

} // namespace benchfig
