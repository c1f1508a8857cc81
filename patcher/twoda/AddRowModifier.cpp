/*
 * Adds one row to the 2DA table from a section, or changes an existing row when the exclusive
 * check finds a match. Entries are worked in the order written: TNewRow puts off making the row
 * until a key needs it, and later keys fill the same row. The order therefore decides which rows
 * and labels a "high()" value is counted over.
 */
#include "common/Text.h"
#include "patcher/twoda/ModifierValues.h"
#include "patcher/twoda/TwoDAModifiers.h"

namespace kestrun {

namespace {

// The row an AddRow section makes, made at the first key that needs it.
class TNewRow {
public:
  explicit TNewRow(TModifierHost& host) : host_(host) {}

  bool Exists() const { return index_ >= 0; }
  int32_t Index() const { return index_; }
  int32_t Make() {
    if (!Exists()) {
      index_ = host_.TwoDAHandler().AddRow();
      host_.WriteLog("Adding new row (index " + std::to_string(index_) + ") to 2DA file " + host_.CurrentFile() + "...",
                     llDebug);
    }
    return index_;
  }

private:
  TModifierHost& host_;
  int32_t index_ = -1;
};

} // namespace

void T2DAModifiers::ApplyAddRow(const std::string& section) {
  if (ExclusiveRowChangedFirst(section)) return;
  TNewRow row(host_);
  for (const common::IniFile::KeyValue& entry : host_.Instructions().Entries(section)) {
    const std::string& key = entry.key;
    const std::string& value = entry.value;
    if (IsHandledExclusiveKey(key)) continue;

    // Counts only while there is no row yet; once the row is made, the same key is looked up as a
    // column label.
    if (!row.Exists() && key == kExclusiveColumnKey && !value.empty()) {
      int32_t existing = -1;
      if (!CheckExclusiveColumn(section, value, existing)) {
        UpdateExclusiveRow(section, existing);
        return;
      }
      continue;
    }

    if (common::EqualsIgnoreCase(key, kRowLabelKey)) {
      std::string label = value;
      if (IsHighValue(label)) {
        // Worked out before Make runs, so when this key is the one that makes the row, the new
        // row's own label is not part of the scan.
        label = NextHighestRowLabel();
        host_.WriteLog("Setting row label to next HIGHEST value " + label + ".", llDebug);
      } else {
        label = host_.SubstituteMemoryToken(label);
      }
      if (label.empty()) continue;
      Table().SetRowLabel(row.Make(), label);
      continue;
    }

    // A storing key reads the new row, so it counts only once an earlier key has made the row.
    if (row.Exists() && StoreMemoryToken(key, value, row.Index(), mkAddRow)) continue;
    // The row is made before the column lookup, so a key with an unknown column still leaves a new
    // row behind.
    row.Make();
    const TPartlyResolvedValue cell = host_.BeginResolve(value, kBlankCell);
    const std::optional<int32_t> column = FindValueColumn(key);
    if (!column) continue;
    std::string text;
    if (IsHighValue(value)) {
      text = NextHighestInColumn(*column);
      host_.WriteLog("Setting added row column " + key + " to next HIGHEST value " + text + ".", llDebug);
    } else {
      text = host_.FinishResolve(cell);
    }
    Table().SetCellValue(row.Index(), *column, text);
  }
}

} // namespace kestrun
