#pragma once

#include "patcher/twoda/ModifierHost.h"
#include "patcher/twoda/U2DAEdit.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kestrun {

// The four kinds of 2DA modifier and the rules they share: how a modifier section's keys and values
// change the table held by the host's TwoDAHandler(), and how values of that table are stored in the
// host's token memory. Sections are read from the host's instruction file, in file order.
//
// Problems with one key or one section are log lines (warnings, errors), and the work goes on. Only
// these end the run, raised to the caller: a number written in digits that does not fit 32 bits (a
// row index, a slot number, an increment, a cell or label read by a "high()" scan) and a ChangeRow
// "RowIndex" that is not an integer (common::EConvertError); a "high()" or "inc(" result beyond 32
// bits (common::ERunTimeError); failures of the table handler that no rule turns into a log line.
class T2DAModifiers {
public:
  // The kinds StoreMemoryToken is told; 1, 2 and 4 name a row, 8 a column.
  enum TModifierKind : int32_t { mkAddRow = 1, mkChangeRow = 2, mkCopyRow = 4, mkAddColumn = 8 };

  explicit T2DAModifiers(TModifierHost& host) : host_(host) {}

  // Appends one row filled from the section; with "ExclusiveColumn" first checks for a row that
  // already holds the new row's value in that column, and changes that row instead.
  void ApplyAddRow(const std::string& section);
  // Changes cells of the row named first in the section by "RowIndex", "RowLabel" or "LabelIndex".
  void ApplyChangeRow(const std::string& section);
  // Appends one column, labelled by "ColumnLabel", with its default and single-row values.
  void ApplyAddColumn(const std::string& section);
  // Appends a copy of the row named by "RowIndex" or "RowLabel", changed by the section's values;
  // with "ExclusiveColumn", like ApplyAddRow, may change an existing row instead.
  void ApplyCopyRow(const std::string& section);

  // True: go on and add the new row. False: add nothing; `row` is then the existing row whose cell
  // in column `columnLabel` holds the section's value for that column, or -1 when the section gives
  // no value (an error line).
  bool CheckExclusiveColumn(const std::string& section, const std::string& columnLabel, int32_t& row);
  // Changes the existing row `row` from the section's values where its cells differ; row labels,
  // "high()" and "inc(" values are left alone. A row below 0 is a warning line.
  void UpdateExclusiveRow(const std::string& section, int32_t row);
  // In the extended form the exclusive check runs before any other key of the section, wherever its
  // "ExclusiveColumn" key stands: true when it found the row and changed it instead (nothing more
  // to do for the section). Always false in the early form, where the key counts where it stands.
  bool ExclusiveRowChangedFirst(const std::string& section);
  // True for the "ExclusiveColumn" key of an extended-form section, already handled first.
  bool IsHandledExclusiveKey(const std::string& key) const;
  // For a "LabelIndex" key with a value, while `row` is -1: the last row whose cell in the column
  // labelled exactly "label" equals the value (with a warning when several do). True when one was
  // found, `row` then holding it; false changes nothing.
  bool FindLabelIndexRow(const std::string& section, const std::string& key, const std::string& value, int32_t& row);
  // For a key that begins with exactly "2DAMEMORY": stores the value it selects of row or column
  // `index` (per `kind`) in the key's memory slot, or logs why it cannot, and answers true. Any other
  // key: false, nothing done.
  bool StoreMemoryToken(const std::string& key, const std::string& value, int32_t index, int32_t kind);

private:
  T2DAHandler& Table() { return host_.TwoDAHandler(); }
  // The column labelled `key` (ASCII letters without regard to case), or nothing after the
  // invalid-column warning.
  std::optional<int32_t> FindValueColumn(const std::string& key);
  // The first column labelled exactly `label`, letter case included.
  std::optional<int32_t> ExactColumn(const std::string& label);
  // One more than the largest number among the column's cells / the row labels (at least 1).
  std::string NextHighestInColumn(int32_t column);
  std::string NextHighestRowLabel();
  // The copied cell `current` raised by `amount` when both are numbers; otherwise `current`, after
  // a warning naming what is not a number.
  std::string IncrementedCell(const std::string& key, const std::string& current, const std::string& amount);
  // The value a storing key selects of row `row` / column `column`, written into `slot`; false
  // after the warning when there is none.
  bool StoreRowValue(std::string& slot, const std::string& key, const std::string& value, int32_t row);
  bool StoreColumnValue(std::string& slot, const std::string& key, const std::string& value, int32_t column);

  TModifierHost& host_;
};

} // namespace kestrun
