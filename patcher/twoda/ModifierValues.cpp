/*
 * Holds the steps that the 2DA modifier kinds share: reading special value forms, finding columns,
 * counting up from the highest number, matching an exclusive row and storing table values in token
 * memory. For an exclusive row, CheckExclusiveColumn decides whether a new row may be made, and
 * UpdateExclusiveRow changes the matched one. Storing keys go through StoreMemoryToken, which
 * fetches the slot and hands it to the row or column reader. Where a lookup here catches EDead,
 * its not-found code becomes a skipped step, mostly with a log line, and other codes are passed
 * on.
 */
#include "patcher/twoda/ModifierValues.h"

#include "common/Errors.h"
#include "common/Text.h"
#include "patcher/twoda/TwoDAModifiers.h"

#include <algorithm>
#include <limits>

namespace kestrun {

namespace {

bool IsRowKind(int32_t kind) {
  return kind == T2DAModifiers::mkAddRow || kind == T2DAModifiers::mkChangeRow || kind == T2DAModifiers::mkCopyRow;
}

bool IsWithin(int32_t index, int32_t count) { return index >= 0 && index < count; }

// Ends the run: one more than the largest 32-bit integer is no 32-bit integer.
[[noreturn]] void NextHighestTooLarge(const std::string& where) {
  throw common::ERunTimeError("The next highest value " + where +
                              " would be 2147483648, which does not fit a 32-bit integer.");
}

} // namespace

TModifierChoice ModifierOfKey(std::string_view key) {
  if (key.find(kAddRowWord) != std::string_view::npos) return TModifierChoice::AddRow;
  if (key.find(kChangeRowWord) != std::string_view::npos) return TModifierChoice::ChangeRow;
  if (key.find(kAddColumnWord) != std::string_view::npos) return TModifierChoice::AddColumn;
  if (key.find(kCopyRowWord) != std::string_view::npos) return TModifierChoice::CopyRow;
  return TModifierChoice::None;
}

bool IsHighValue(std::string_view value) { return common::StartsWithIgnoreCase(value, "high()"); }

bool IsIncrementValue(std::string_view value) { return common::StartsWithIgnoreCase(value, "inc("); }

// --- shared helpers ---

std::optional<int32_t> T2DAModifiers::FindValueColumn(const std::string& key) {
  try {
    // The table reports a missing label by raising EDead. Just that code means "skip this entry";
    // any other must reach the caller, or a real failure would look like a mistyped label.
    return Table().ColumnIndexOf(key);
  } catch (const EDead& e) {
    if (e.Code() != kColumnNotFound) throw;
  }
  host_.WriteLog("Invalid column label \"" + key + "\" encountered! Skipping entry...", llWarning);
  return std::nullopt;
}

std::optional<int32_t> T2DAModifiers::ExactColumn(const std::string& label) {
  T2DAHandler& table = Table();
  const int32_t columns = table.ColumnCount();
  for (int32_t c = 0; c < columns; ++c) {
    // The comparison includes letter case, and the scan runs from the left, so the first of
    // several equal labels is the one returned.
    if (table.GetColumnLabel(c) == label) return c;
  }
  return std::nullopt;
}

std::string T2DAModifiers::NextHighestInColumn(int32_t column) {
  const int32_t highest = Table().HighestNumberInColumn(column);
  // Tested before the addition, because adding 1 to the largest int32_t is undefined. A highest
  // number of 41 gives "42".
  if (highest == std::numeric_limits<int32_t>::max()) {
    NextHighestTooLarge("of column " + Table().GetColumnLabel(column) + " in " + host_.CurrentFile());
  }
  return std::to_string(highest + 1);
}

std::string T2DAModifiers::NextHighestRowLabel() {
  const int32_t highest = Table().HighestNumberAmongRowLabels();
  if (highest == std::numeric_limits<int32_t>::max()) {
    NextHighestTooLarge("of the row labels in " + host_.CurrentFile());
  }
  return std::to_string(highest + 1);
}

// --- exclusive rows and the label column ---

bool T2DAModifiers::CheckExclusiveColumn(const std::string& section, const std::string& columnLabel, int32_t& row) {
  // The answer has three forms: true means go on with a new row, false with a row number means
  // change that row, and false with -1 means no value was given to compare. Setting -1 here keeps
  // the last two apart.
  row = -1;
  if (!ExactColumn(columnLabel)) {
    host_.WriteLog("Invalid Exclusive column label \"" + columnLabel + "\" specified, ignoring...", llWarning);
    return true;
  }
  // Compared as written: the value a new row would hold before any token is replaced.
  const std::string value = host_.Instructions().ReadString(section, columnLabel);
  // A blank value is refused rather than searched for, since the check would have nothing to tell
  // rows apart by.
  if (value.empty()) {
    host_.WriteLog("No value has been assigned to column " + columnLabel + " for new 2DA line in modifier \"" +
                       section + "\" with Exclusive checking enabled! Skipping line...",
                   llError);
    return false;
  }
  T2DAHandler& table = Table();
  const int32_t match = table.FindCellInColumn(table.ColumnIndexOf(columnLabel), value);
  if (match < 0) return true;
  host_.WriteLog("Matching value in column " + columnLabel + " found for existing row " + std::to_string(match) + "...",
                 llDebug);
  row = match;
  return false;
}

// Does the exclusive check ahead of the entry loop, so the key's place in the section does not
// matter. True means the section is finished. The first key with the exact name decides: if its
// value is blank, no later one is looked at.
bool T2DAModifiers::ExclusiveRowChangedFirst(const std::string& section) {
  if (!host_.ExtendedForm()) return false;
  for (const common::IniFile::KeyValue& entry : host_.Instructions().Entries(section)) {
    if (entry.key != kExclusiveColumnKey) continue;
    if (entry.value.empty()) return false;
    int32_t existing = -1;
    if (CheckExclusiveColumn(section, entry.value, existing)) return false;
    UpdateExclusiveRow(section, existing);
    return true;
  }
  return false;
}

// In the extended form the check has been done by the time the entry loop runs, so the loops pass
// over the key instead of checking twice or taking it for a column label.
bool T2DAModifiers::IsHandledExclusiveKey(const std::string& key) const {
  return host_.ExtendedForm() && key == kExclusiveColumnKey;
}

void T2DAModifiers::UpdateExclusiveRow(const std::string& section, int32_t row) {
  // Reached when the check failed for want of a value: the section ends without a change to the
  // table.
  if (row < 0) {
    host_.WriteLog("Error locating row when trying to modify existing Exclusive row in modifier \"" + section + "\".",
                   llWarning);
    return;
  }
  bool changed = false;
  for (const common::IniFile::KeyValue& entry : host_.Instructions().Entries(section)) {
    const std::string& key = entry.key;
    const std::string& value = entry.value;
    if (common::EqualsIgnoreCase(key, kRowIndexKey) || common::EqualsIgnoreCase(key, kRowLabelKey) ||
        common::EqualsIgnoreCase(key, kNewRowLabelKey) || common::EqualsIgnoreCase(key, kExclusiveColumnKey)) {
      continue;
    }
    // A value that is computed for a new row would only disturb the row that exists.
    if (IsHighValue(value) || IsIncrementValue(value)) continue;
    // The existing row stands in for the new one, so a storing key receives the matched row's
    // index, label or cell.
    if (StoreMemoryToken(key, value, row, mkChangeRow)) continue;
    const TPartlyResolvedValue cell = host_.BeginResolve(value, kBlankCell);
    const std::optional<int32_t> column = FindValueColumn(key);
    if (!column) continue;
    const std::string text = host_.FinishResolve(cell);
    // Equal cells are passed over, so the message below appears once, at the first cell that
    // really changes, and not at all when the row already holds the values.
    if (Table().GetCellValue(row, *column) == text) continue;
    if (!changed) {
      host_.WriteLog("New Exclusive row matched line " + std::to_string(row) + " in 2DA file " + host_.CurrentFile() +
                         ", modifying existing line instead.",
                     llDebug);
      changed = true;
    }
    Table().SetCellValue(row, *column, text);
  }
}

bool T2DAModifiers::FindLabelIndexRow(const std::string& section, const std::string& key, const std::string& value,
                                      int32_t& row) {
  // With a row already chosen the key is not taken here, and the caller treats it like any other
  // key.
  if (key != kLabelIndexKey || value.empty() || row != -1) return false;
  if (!ExactColumn(std::string(kLabelColumn))) {
    host_.WriteLog(key + " used as index when changing line in modifier \"" + section +
                       "\" but 2DA file has no label column! Skipping...",
                   llError);
    return false;
  }
  T2DAHandler& table = Table();
  const int32_t column = table.ColumnIndexOf(kLabelColumn);
  bool found = false;
  // Each search starts just after the last match and so ends at the bottom of the table. With
  // matches in rows 3 and 8, row ends as 8 and one pair of messages is logged. The value is
  // compared as written, without replacing tokens.
  for (int32_t r = table.FindCellInColumn(column, value); r >= 0; r = table.FindCellInColumn(column, value, r + 1)) {
    if (found) {
      host_.WriteLog("Warning, multiple rows matching Label Index found! Last found row will be used...", llWarning);
      host_.WriteLog("Multiple matches for specified Label Index, previously found row " + std::to_string(row) +
                         ", now found row " + std::to_string(r) + ".",
                     llDebug);
    }
    row = r;
    found = true;
  }
  return found;
}

// --- storing table values in token memory ---

bool T2DAModifiers::StoreMemoryToken(const std::string& key, const std::string& value, int32_t index, int32_t kind) {
  if (!IsMemoryKey(key)) return false;
  // Fetched before the value is looked at, so memory grows to this slot even when the lookup then
  // fails and nothing is stored.
  std::string& slot = host_.MemorySlotForKey(key);
  bool stored = false;
  if (IsRowKind(kind)) {
    stored = StoreRowValue(slot, key, value, index);
  } else if (kind == mkAddColumn) {
    stored = StoreColumnValue(slot, key, value, index);
  }
  if (stored) {
    host_.WriteLog("Found a " + key + " token! Storing value \"" + slot + "\" from 2da to memory...", llDebug);
  }
  // True says the key was a storing key, not that a value was stored; otherwise the caller would
  // go on to look it up as a column label.
  return true;
}

bool T2DAModifiers::StoreRowValue(std::string& slot, const std::string& key, const std::string& value, int32_t row) {
  T2DAHandler& table = Table();
  const bool rowExists = IsWithin(row, table.RowCount());
  // These words are matched with letter case, so "rowindex" is looked up as a column label
  // instead. The index is stored without asking whether the row exists.
  if (value == kRowIndexKey) {
    slot = std::to_string(row);
    return true;
  }
  if (value == kRowLabelKey) {
    if (!rowExists) {
      host_.WriteLog("Error looking up row label for row index " + std::to_string(row), llWarning);
      return false;
    }
    slot = table.GetRowLabel(row);
    return true;
  }
  std::optional<int32_t> column;
  try {
    column = table.ColumnIndexOf(value);
  } catch (const EDead& e) {
    if (e.Code() != kColumnNotFound) throw;
  }
  // A missing column and a missing row share this message, and the slot keeps its earlier content.
  if (!column || !rowExists) {
    host_.WriteLog("Invalid column label \"" + value + "\" passed to " + key + " key!", llWarning);
    return false;
  }
  slot = table.GetCellValue(row, *column);
  return true;
}

bool T2DAModifiers::StoreColumnValue(std::string& slot, const std::string& key, const std::string& value,
                                     int32_t column) {
  T2DAHandler& table = Table();
  const bool columnExists = IsWithin(column, table.ColumnCount());
  if (value == kColumnLabelKey) {
    if (!columnExists) {
      host_.WriteLog("Error looking up column label for column index " + std::to_string(column), llWarning);
      return false;
    }
    slot = table.GetColumnLabel(column);
    return true;
  }
  // Stays -1 when the value has neither form, and the range test below then refuses it. "I5" means
  // row 5, "Labc" the row labelled "abc".
  int32_t row = -1;
  // The empty case is split off because front() has no character to read and substr(1) would
  // throw.
  const char form = value.empty() ? '\0' : common::ToLowerAscii(value.front());
  const std::string rest = value.empty() ? std::string() : value.substr(1);
  if (form == 'i' && common::IsDigits(rest)) {
    row = common::DigitsToInt32(rest);
  } else if (form == 'l' && !rest.empty()) {
    try {
      row = table.RowIndexOf(rest);
    } catch (const EDead& e) {
      if (e.Code() != kRowNotFound) throw;
      host_.WriteLog("Invalid row label \"" + value + "\" passed to " + key + " key!", llWarning);
      return false;
    }
  }
  // Needed for the index form, whose number may lie past the last row.
  if (!IsWithin(row, table.RowCount()) || !columnExists) {
    host_.WriteLog("Invalid column label passed to " + key + " key!", llWarning);
    return false;
  }
  slot = table.GetCellValue(row, column);
  return true;
}

} // namespace kestrun
