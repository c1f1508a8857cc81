/*
 * Changes cells of one existing row. The section must first choose the row by RowIndex, RowLabel
 * or LabelIndex; the keys after that store values from it or write its cells, in the order
 * written.
 */
#include "common/Text.h"
#include "patcher/twoda/ModifierValues.h"
#include "patcher/twoda/TwoDAModifiers.h"

namespace kestrun {

namespace {

bool IsRowIdentifier(const std::string& key) {
  return common::EqualsIgnoreCase(key, kRowIndexKey) || common::EqualsIgnoreCase(key, kRowLabelKey);
}

} // namespace

void T2DAModifiers::ApplyChangeRow(const std::string& section) {
  T2DAHandler& table = Table();
  int32_t row = -1;
  auto reportRow = [&] {
    host_.WriteLog("Modifying line (index " + std::to_string(row) + ") in 2DA file " + host_.CurrentFile() + "...",
                   llDebug);
  };

  for (const common::IniFile::KeyValue& entry : host_.Instructions().Entries(section)) {
    const std::string& key = entry.key;
    const std::string& value = entry.value;

    if (common::EqualsIgnoreCase(key, kRowIndexKey) && row == -1 && !value.empty()) {
      // Any integer form converts; a text that does not ends the run.
      const int32_t index = common::StrToInt32(host_.SubstituteMemoryToken(value));
      // An index outside the table leaves row at -1, so a later identifier can still choose the
      // row.
      if (index >= 0 && index < table.RowCount()) {
        row = index;
        reportRow();
      }
      continue;
    }
    if (common::EqualsIgnoreCase(key, kRowLabelKey) && row == -1 && !value.empty()) {
      try {
        row = table.RowIndexOf(host_.SubstituteMemoryToken(value));
        reportRow();
      } catch (const EDead& e) {
        if (e.Code() != kRowNotFound) throw;
      }
      continue;
    }
    // A LabelIndex that finds nothing falls through to the check below and ends the section,
    // unlike a RowLabel that finds nothing.
    if (row == -1 && FindLabelIndexRow(section, key, value, row)) {
      reportRow();
      continue;
    }

    if (row == -1 && !IsRowIdentifier(key)) {
      host_.WriteLog(
          "No RowIndex/RowLabel identifier for row to modify found at top of modifier list! Unable to apply "
          "modifier \"" +
              section + "\".",
          llError);
      return;
    }
    if (row != -1 && StoreMemoryToken(key, value, row, mkChangeRow)) continue;
    // Reached with row -1 by a blank RowIndex or RowLabel, which is passed over. Once a row is
    // chosen, a further identifier key is looked up as a column label.
    if (row == -1 || key.empty()) continue;
    const TPartlyResolvedValue cell = host_.BeginResolve(value, kBlankCell);
    const std::optional<int32_t> column = FindValueColumn(key);
    if (!column) continue;
    table.SetCellValue(row, *column, host_.FinishResolve(cell));
  }
}

} // namespace kestrun
