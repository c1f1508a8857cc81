#pragma once

#include "patcher/formats/UTLKFile.h"
#include "patcher/twoda/U2DAEdit.h"

#include <string>
#include <vector>

namespace testsupport {

// Every text of the talk table in `path`, in StrRef order.
inline std::vector<std::string> TextsOf(const std::string& path) {
  kestrun::TTLKFileHandler table(path);
  std::vector<std::string> texts;
  for (kestrun::TTLKString* e = table.Strings().GetFirst(); e != nullptr; e = table.Strings().GetNext()) {
    texts.emplace_back(e->GetText());
  }
  return texts;
}

// Every row of the 2DA table in `path` as "label|cells...".
inline std::vector<std::string> RowsOf(const std::string& path) {
  kestrun::T2DAHandler table;
  table.LoadFromFile(path);
  std::vector<std::string> rows;
  for (int32_t r = 0; r < table.RowCount(); ++r) {
    std::string row = table.GetRowLabel(r);
    for (int32_t c = 0; c < table.ColumnCount(); ++c) row += "|" + table.GetCellValue(r, c);
    rows.push_back(row);
  }
  return rows;
}

} // namespace testsupport
