#include "fuzz/targets/FuzzSupport.h"
#include "patcher/twoda/U2DAEdit.h"

#include <algorithm>
#include <vector>

namespace fuzz {

namespace {

constexpr std::string_view kTarget = "twoda";
// Label look-ups scan every label; a few of them are enough to exercise the search.
constexpr int32_t kLookedUpLabels = 16;

struct Table {
  std::vector<std::string> columns;
  std::vector<std::string> rows;
  std::vector<std::string> cells; // row by row
  bool operator==(const Table&) const = default;
};

Table Read(const kestrun::T2DAHandler& h) {
  Table t;
  for (int32_t c = 0; c < h.ColumnCount(); ++c) t.columns.push_back(h.GetColumnLabel(c));
  for (int32_t r = 0; r < h.RowCount(); ++r) {
    t.rows.push_back(h.GetRowLabel(r));
    for (int32_t c = 0; c < h.ColumnCount(); ++c) t.cells.push_back(h.GetCellValue(r, c));
  }
  return t;
}

// A label's look-up finds it or an earlier label that matches it ignoring case.
void CheckLookUps(const kestrun::T2DAHandler& h, const Table& t) {
  for (int32_t c = 0; c < std::min<int32_t>(h.ColumnCount(), kLookedUpLabels); ++c) {
    Check(h.ColumnIndexOf(t.columns[static_cast<size_t>(c)]) <= c, kTarget, "column look-up misses its label");
  }
  for (int32_t r = 0; r < std::min<int32_t>(h.RowCount(), kLookedUpLabels); ++r) {
    Check(h.RowIndexOf(t.rows[static_cast<size_t>(r)]) <= r, kTarget, "row look-up misses its label");
  }
}

// The writer refuses only an empty table and what the format cannot hold.
bool WriterMayRefuse(int32_t code) { return code == 28 || code == 32 || code == 33; }

} // namespace

int FuzzTwoDA(const uint8_t* data, size_t size) {
  kestrun::T2DAHandler loaded;
  try {
    loaded.LoadFromBytes(AsBytes(data, size), "fuzz.2da");
  } catch (const kestrun::EDead&) {
    Check(!loaded.Loaded(), kTarget, "a refused first load left a table loaded");
    return 0;
  }
  const Table table = Read(loaded);
  Check(table.cells.size() == table.columns.size() * table.rows.size(), kTarget, "cell grid does not match counts");
  CheckLookUps(loaded, table);

  std::string saved;
  try {
    saved = loaded.SaveToBytes();
  } catch (const kestrun::EDead& e) {
    Check(WriterMayRefuse(e.Code()), kTarget, "the writer refused a loaded table: " + std::string(e.what()));
    return 0;
  }
  kestrun::T2DAHandler reloaded;
  try {
    reloaded.LoadFromBytes(saved, "saved.2da");
  } catch (const kestrun::EDead& e) {
    Fail(kTarget, std::string("the saved table does not load: ") + e.what());
  }
  Check(Read(reloaded) == table, kTarget, "the reloaded table differs");
  Check(reloaded.SaveToBytes() == saved, kTarget, "saving the reloaded table gives other bytes");
  return 0;
}

} // namespace fuzz
