#pragma once

// What the 2DA handler's tests share: a small table, the EDead an action raises, a snapshot of a
// loaded table, and a fixture with its own folder.

#include "patcher/twoda/U2DAEdit.h"

#include "tests/support/TempFolder.h"
#include "tests/support/TwoDABuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace twodatest {

namespace fs = std::filesystem;
using kestrun::EDead;
using kestrun::T2DAHandler;
using testsupport::TwoDABuilder;

inline TwoDABuilder Small() {
  return TwoDABuilder()
      .Columns({"Label", "Cost", "Name"})
      .Row("0", {"first", "10", "****"})
      .Row("1", {"second", "10", "Blade"})
      .PassThrough(0x12, 0x34);
}

// Runs `action` and returns the EDead it raises; fails the test when it raises nothing.
inline EDead RaisedBy(const std::function<void()>& action) {
  try {
    action();
  } catch (const EDead& e) {
    return e;
  }
  ADD_FAILURE() << "no EDead raised";
  return EDead("", -1);
}

struct Snapshot {
  std::vector<std::string> columns;
  std::vector<std::string> rows;
  std::vector<std::vector<std::string>> cells;
  bool operator==(const Snapshot&) const = default;
};

inline Snapshot Take(const T2DAHandler& h) {
  Snapshot s;
  for (int32_t c = 0; c < h.ColumnCount(); ++c) s.columns.push_back(h.GetColumnLabel(c));
  for (int32_t r = 0; r < h.RowCount(); ++r) {
    s.rows.push_back(h.GetRowLabel(r));
    s.cells.emplace_back();
    for (int32_t c = 0; c < h.ColumnCount(); ++c) s.cells.back().push_back(h.GetCellValue(r, c));
  }
  return s;
}

class TwoDAHandlerTest : public testsupport::TempFolderTest {
protected:
  fs::path Write(const std::string& bytes, const std::string& name = "table.2da") { return tmp.Write(name, bytes); }
};

} // namespace twodatest
