/*
 * Prints a 2DA table as a tab-separated grid, or copies a table file through T2DAHandler.
 */
#include "patcher/cli/TwoDADump.h"

#include "common/DisplayText.h"

namespace kestrun::cli {

void DumpTwoDA(const T2DAHandler& table, std::ostream& out) {
  // Each label brings its own leading tab, which leaves the corner cell empty: labels A and B give
  // an empty cell, A, B, in line with the rows below.
  for (int32_t c = 0; c < table.ColumnCount(); ++c) out << '\t' << common::DisplayText(table.GetColumnLabel(c));
  out << '\n';
  for (int32_t r = 0; r < table.RowCount(); ++r) {
    out << common::DisplayText(table.GetRowLabel(r));
    for (int32_t c = 0; c < table.ColumnCount(); ++c) out << '\t' << common::DisplayText(table.GetCellValue(r, c));
    out << '\n';
  }
}

void DumpTwoDABytes(std::string_view bytes, const std::string& sourceName, std::ostream& out) {
  T2DAHandler table;
  table.LoadFromBytes(bytes, sourceName);
  DumpTwoDA(table, out);
}

void RoundtripTwoDAFile(const std::filesystem::path& in, const std::filesystem::path& out) {
  T2DAHandler table;
  table.LoadFromFile(in);
  table.SaveToFile(out);
}

} // namespace kestrun::cli
