/*
 * Copies a row of the 2DA table and then changes cells of the copy, unless the exclusive check
 * finds a row to change instead. The variable row names the source until the first key that needs
 * the copy, and the copy from then on, so the order of keys decides which of the two a key works
 * on. The new label and the exclusive check have to come before that point to have an effect.
 */
#include "common/Errors.h"
#include "common/Text.h"
#include "patcher/twoda/ModifierValues.h"
#include "patcher/twoda/TwoDAModifiers.h"

#include <limits>

namespace kestrun {

namespace {

// The amount of a value "inc(" + amount + ")": the text up to the first ")", or nothing when the
// value does not end with ")".
std::optional<std::string> IncrementAmount(const std::string& value) {
  // The prefix test comes first: it ensures at least four characters, so back() has one to read,
  // and the closing ")" ensures that the find below succeeds. "inc(25)" gives "25".
  if (!IsIncrementValue(value) || value.back() != ')') return std::nullopt;
  const size_t close = value.find(')', 4);
  return value.substr(4, close - 4);
}

} // namespace

void T2DAModifiers::ApplyCopyRow(const std::string& section) {
  T2DAHandler& table = Table();
  int32_t row = -1; // the source row, then the copy
  bool copied = false;
  std::string newLabel;

  if (ExclusiveRowChangedFirst(section)) return;
  for (const common::IniFile::KeyValue& entry : host_.Instructions().Entries(section)) {
    const std::string& key = entry.key;
    const std::string& value = entry.value;
    if (IsHandledExclusiveKey(key)) continue;

    if (common::EqualsIgnoreCase(key, kRowIndexKey) && row == -1 && common::IsDigits(value)) {
      const int32_t index = common::DigitsToInt32(value);
      // An index past the last row leaves the source unset, so a later RowIndex or RowLabel can
      // still choose it.
      row = index < table.RowCount() ? index : -1;
      continue;
    }
    if (common::EqualsIgnoreCase(key, kRowLabelKey) && row == -1 && !value.empty()) {
      try {
        row = table.RowIndexOf(host_.SubstituteMemoryToken(value));
      } catch (const EDead& e) {
        if (e.Code() != kRowNotFound) throw;
      }
      continue;
    }
    if (!copied && key == kExclusiveColumnKey && !value.empty()) {
      // The source row in hand is kept: a check that answers "go on" leaves the copy to be made.
      int32_t existing = -1;
      if (!CheckExclusiveColumn(section, value, existing)) {
        UpdateExclusiveRow(section, existing);
        return;
      }
      continue;
    }

    // Before the copy is made this reads the source row, afterwards the copy: a "RowIndex" value
    // stores the source's index in the first case and the new one in the second.
    if (row != -1 && StoreMemoryToken(key, value, row, mkCopyRow)) continue;
    if (common::EqualsIgnoreCase(key, kNewRowLabelKey) && !value.empty()) {
      if (IsHighValue(value)) {
        newLabel = NextHighestRowLabel();
        host_.WriteLog("Setting new row label to next HIGHEST value " + newLabel + ".", llDebug);
      } else {
        newLabel = host_.SubstituteMemoryToken(value);
      }
      continue;
    }
    // Without a source row there is nothing to copy, so cell keys ahead of the identifier are
    // passed over.
    if (row == -1 || key.empty()) continue;
    const TPartlyResolvedValue cell = host_.BeginResolve(value, kBlankCell);
    if (!copied) {
      const int32_t source = row;
      // The copy takes the label gathered so far, and it is made before the column lookup, so a
      // key with an unknown column still leaves a copy behind.
      row = table.CopyRow(source, newLabel);
      copied = true;
      host_.WriteLog("Copying line " + std::to_string(source) + " to new line " + std::to_string(row) + " in " +
                         host_.CurrentFile() + ".",
                     llDebug);
    }
    const std::optional<int32_t> column = FindValueColumn(key);
    if (!column) continue;

    std::string text;
    if (const std::optional<std::string> amount = IncrementAmount(value)) {
      // Reads the cell of the copy, so an earlier key that wrote the same column is counted in.
      text = IncrementedCell(key, table.GetCellValue(row, *column), *amount);
    } else if (IsHighValue(value)) {
      text = NextHighestInColumn(*column);
      host_.WriteLog("Setting copied row column " + key + " to next HIGHEST value " + text + ".", llDebug);
    } else {
      text = host_.FinishResolve(cell);
    }
    table.SetCellValue(row, *column, text);
  }
}

std::string T2DAModifiers::IncrementedCell(const std::string& key, const std::string& current,
                                           const std::string& amount) {
  const bool currentIsNumber = common::IsDigits(current);
  const bool amountIsNumber = common::IsDigits(amount);
  if (currentIsNumber && amountIsNumber) {
    // Added in 64 bits so that the sum itself cannot overflow: 2147483647 and 1 give 2147483648,
    // which the test below then refuses.
    const int64_t sum = int64_t{common::DigitsToInt32(current)} + common::DigitsToInt32(amount);
    if (sum > std::numeric_limits<int32_t>::max()) {
      throw common::ERunTimeError("Incrementing " + current + " by " + amount + " in column " + key + " of " +
                                  host_.CurrentFile() + " gives " + std::to_string(sum) +
                                  ", which does not fit a 32-bit integer.");
    }
    const std::string result = std::to_string(sum);
    host_.WriteLog(
        "Incrementing value of copied row for column " + key + " by " + amount + ", new value is " + result + ".",
        llDebug);
    return result;
  }
  if (currentIsNumber || !amountIsNumber) {
    // With neither a number, the amount is what the mod's author can correct, so its warning is given.
    host_.WriteLog(
        "Row value increment failed! Specified modifier \"" + amount + "\" is not a number. Old row value not changed.",
        llWarning);
  } else {
    host_.WriteLog(
        "Row value increment failed! Specified row column does not contain a number. Old row value not changed.",
        llWarning);
  }
  // The caller writes this text back, which leaves the cell as it was.
  return current;
}

} // namespace kestrun
