#include "common/Text.h"
#include "patcher/twoda/ModifierValues.h"
#include "patcher/twoda/TwoDAModifiers.h"

namespace kestrun {

void T2DAModifiers::ApplyAddColumn(const std::string& section) {
  T2DAHandler& table = Table();
  host_.WriteLog("Adding new column to 2DA file " + host_.CurrentFile() + "...", llDebug);
  int32_t column = -1;
  std::string defaultValue(kBlankCell);

  for (const common::IniFile::KeyValue& entry : host_.Instructions().Entries(section)) {
    const std::string& key = entry.key;
    const std::string& value = entry.value;

    if (column == -1) {
      if (!common::EqualsIgnoreCase(key, kColumnLabelKey) || value.empty()) continue;
      const std::string label = host_.SubstituteMemoryToken(value);
      if (ExactColumn(label)) {
        host_.WriteLog("A column with the label \"" + label + "\" already exists in " + host_.CurrentFile() +
                           ", unable to add new column!",
                       llError);
        return;
      }
      column = table.AddColumn();
      table.SetColumnLabel(column, label);
      continue;
    }

    if (StoreMemoryToken(key, value, column, mkAddColumn)) continue;

    if (common::EqualsIgnoreCase(key, kDefaultValueKey)) {
      if (value.empty()) continue;
      // Only the cells that still hold the previous default take the new one, so values set by
      // single-row keys stay whichever comes first.
      const std::string previous = defaultValue;
      defaultValue = host_.ResolveValue(value);
      table.ReplaceInColumn(column, previous, defaultValue);
      continue;
    }

    if (key.empty()) continue;
    // A blank value takes the default, which is resolved already.
    const TPartlyResolvedValue cell = host_.BeginResolve(value, defaultValue);
    const char form = common::ToLowerAscii(key.front());
    const std::string rest = key.substr(1);
    if (form == 'i' && common::IsDigits(rest)) {
      // The index form writes a 2DAMEMORY token as its own text; only the label form resolves it.
      const int32_t row = common::DigitsToInt32(rest);
      if (row >= 0 && row < table.RowCount()) table.SetCellValue(row, column, cell.text);
    } else if (form == 'l' && !rest.empty()) {
      int32_t row = -1;
      try {
        row = table.RowIndexOf(rest);
      } catch (const EDead& e) {
        if (e.Code() != kRowNotFound) throw;
        host_.WriteLog("Invalid row label " + rest + " encountered! Skipping entry...", llWarning);
        continue;
      }
      table.SetCellValue(row, column, host_.FinishResolve(cell));
    }
  }
}

} // namespace kestrun
