/*
 * Loads both versions of a table into separate handlers and pairs their columns by label and their
 * rows by index. The result lists removed columns first, then added ones, then rows in index
 * order. Cells and row labels are compared in their display form, so two that display alike count
 * as equal.
 */
#include "patcher/twoda/TwoDAChanges.h"

#include "common/DisplayText.h"
#include "patcher/twoda/U2DAEdit.h"

#include <algorithm>
#include <optional>
#include <string>

namespace kestrun {

namespace {

T2DAHandler LoadTable(std::string_view bytes) {
  T2DAHandler table;
  table.LoadFromBytes(bytes);
  return table;
}

std::string Cell(const T2DAHandler& table, int32_t row, int32_t column) {
  return common::DisplayText(table.GetCellValue(row, column));
}

// The column of `table` labelled exactly `label`, or -1.
int32_t ColumnLabelled(const T2DAHandler& table, const std::string& label) {
  // The match is case-sensitive, unlike ColumnIndexOf, and the first of several equal labels wins.
  // A column whose label changed only in letter case is therefore reported as removed and added.
  for (int32_t column = 0; column < table.ColumnCount(); ++column) {
    if (table.GetColumnLabel(column) == label) return column;
  }
  return -1;
}

} // namespace

std::vector<TChange> TwoDAChanges(std::string_view before, std::string_view after) {
  const T2DAHandler old = LoadTable(before);
  const T2DAHandler now = LoadTable(after);
  std::vector<TChange> changes;
  // Where each column of the new table was in the old one (-1: added).
  std::vector<int32_t> oldColumn;
  for (int32_t column = 0; column < now.ColumnCount(); ++column) {
    // With old columns "a", "b" and new columns "b", "c" this gives {1, -1}.
    oldColumn.push_back(ColumnLabelled(old, now.GetColumnLabel(column)));
  }
  for (int32_t column = 0; column < old.ColumnCount(); ++column) {
    const std::string label = old.GetColumnLabel(column);
    if (ColumnLabelled(now, label) < 0) changes.push_back(ValueChange(TChangeKind::Removed, "column " + label, {}, {}));
  }
  // An added column's cells of the rows that were there; an added row shows its own.
  const int32_t keptRows = std::min(old.RowCount(), now.RowCount());
  for (int32_t column = 0; column < now.ColumnCount(); ++column) {
    if (oldColumn[column] >= 0) continue;
    TChange added{TChangeKind::Added, "column " + now.GetColumnLabel(column), std::nullopt, std::nullopt, {}};
    // Going from 3 rows to 5, this covers rows 0 to 2; rows 3 and 4 list their cell of this column
    // in the row loop below.
    for (int32_t row = 0; row < keptRows; ++row) {
      added.parts.push_back(ValueChange(TChangeKind::Added, "row " + std::to_string(row), {}, Cell(now, row, column)));
    }
    changes.push_back(std::move(added));
  }
  // A row inserted in the middle shows as changes to the rows after it, plus one added row at the
  // end.
  for (int32_t row = 0; row < std::max(old.RowCount(), now.RowCount()); ++row) {
    const std::string subject = "row " + std::to_string(row);
    // This must come before any read from the new table, whose getters raise EDead for a row index
    // past its end.
    if (row >= now.RowCount()) {
      changes.push_back(ValueChange(TChangeKind::Removed, subject, {}, {}));
      continue;
    }
    const bool added = row >= old.RowCount();
    TChange change{added ? TChangeKind::Added : TChangeKind::Changed, subject, std::nullopt, std::nullopt, {}};
    const std::string label = common::DisplayText(now.GetRowLabel(row));
    // Testing `added` first keeps the old table from being asked for a row it does not have.
    if (added || common::DisplayText(old.GetRowLabel(row)) != label) {
      change.parts.push_back(
          ValueChange(change.kind, "row label",
                      added ? std::nullopt : std::optional(common::DisplayText(old.GetRowLabel(row))), label));
    }
    for (int32_t column = 0; column < now.ColumnCount(); ++column) {
      const std::string cell = Cell(now, row, column);
      if (added) {
        change.parts.push_back(ValueChange(TChangeKind::Added, now.GetColumnLabel(column), {}, cell));
      } else if (oldColumn[column] >= 0 && Cell(old, row, oldColumn[column]) != cell) {
        change.parts.push_back(
            ValueChange(TChangeKind::Changed, now.GetColumnLabel(column), Cell(old, row, oldColumn[column]), cell));
      }
    }
    // A kept row without differences leaves no entry.
    if (added || !change.parts.empty()) changes.push_back(std::move(change));
  }
  return changes;
}

} // namespace kestrun
