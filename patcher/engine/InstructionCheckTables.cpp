/*
 * Follows the 2DA list the way a run reads it, entry by entry, because the meaning of a key
 * depends on what stands before it. Check2DAList loads the columns of each table and
 * CheckModifierKey sends each modifier section to the check for its kind. The modifiers of one
 * entry share a TTable, so a column added by one is known to the next. Uses and stores of memory
 * tokens draw their numbers from order_ in the order they are met, which lets CheckMemoryTokens
 * find a use that comes before its store. The walk must therefore keep the order of the file.
 */
#include "patcher/engine/InstructionChecker.h"

#include "common/HostPath.h"
#include "common/Text.h"
#include "patcher/instructions/InstructionKeys.h"
#include "patcher/instructions/MemoryTokens.h"
#include "patcher/twoda/ModifierValues.h"
#include "patcher/twoda/U2DAEdit.h"

namespace kestrun::check {

void TInstructionCheck::Check2DAList() {
  // While this is set, NoteValue numbers the values it gets; it is cleared after the loop so that
  // later lists do not advance the count.
  inTables_ = true;
  for (const IniFile::KeyValue& listed : ini_.Entries(k2DAListSection)) {
    const std::string& name = listed.value;
    if (name.empty()) {
      Add(kWarning, k2DAListSection, listed.key, "names no file: the entry is skipped");
      continue;
    }
    if (!PlainFileName(name, k2DAListSection, listed.key)) continue;
    // The columns are read before the section is asked for, so an unreadable table is told even if
    // its section is missing too.
    TTable table{name, DataFolderColumns(name, listed.key)};
    if (!NeedSection(name, k2DAListSection, listed.key, kWarning, ": the table is saved unchanged")) continue;
    for (const IniFile::KeyValue& modifier : ini_.Entries(name)) CheckModifierKey(table, modifier);
  }
  inTables_ = false;
}

std::optional<std::vector<std::string>> TInstructionCheck::DataFolderColumns(const std::string& name,
                                                                             std::string_view listKey) {
  // An absent table is no finding here; it only means that column names cannot be compared.
  if (!InDataFolder(name)) return std::nullopt;
  try {
    T2DAHandler table;
    table.LoadFromFile(common::ResolveChild(dataFolder_, name));
    std::vector<std::string> columns;
    // The labels are copied out because the handler ends with this function.
    for (int32_t c = 0; c < table.ColumnCount(); ++c) columns.push_back(table.GetColumnLabel(c));
    return columns;
  } catch (const std::exception& failure) {
    Add(kError, k2DAListSection, listKey, "the data folder's " + name + " cannot be read: " + failure.what());
    return std::nullopt;
  }
}

void TInstructionCheck::CheckModifierKey(TTable& table, const IniFile::KeyValue& modifier) {
  const TModifierChoice kind = ModifierOfKey(modifier.key);
  if (kind == TModifierChoice::None) {
    Add(kWarning, table.name, modifier.key,
        "names no modifier: a key holds AddRow, ChangeRow, AddColumn or CopyRow, letter case included" +
            NumberedSuggestion(modifier.key, {std::string(kAddRowWord), std::string(kChangeRowWord),
                                              std::string(kAddColumnWord), std::string(kCopyRowWord)}));
    return;
  }
  if (modifier.value.empty()) {
    Add(kWarning, table.name, modifier.key, "names no modifier section: the key is skipped");
    return;
  }
  // The modifier's name is looked for only after its kind is known, so a key that names no
  // modifier gets one finding and its section is not walked.
  if (!NeedSection(modifier.value, table.name, modifier.key, kWarning, ": the modifier changes nothing")) return;
  switch (kind) {
    case TModifierChoice::AddRow:
      return CheckAddRow(table, modifier.value);
    case TModifierChoice::ChangeRow:
      return CheckChangeRow(table, modifier.value);
    case TModifierChoice::AddColumn:
      return CheckAddColumn(table, modifier.value);
    case TModifierChoice::CopyRow:
      return CheckCopyRow(table, modifier.value);
    case TModifierChoice::None:
      return;
  }
}

void TInstructionCheck::LateExclusiveColumn(std::string_view section, std::string_view key) {
  Add(kWarning, section, key,
      "after the cells an early-form file takes this key for a column label, so a second install adds the row "
      "again: put it first");
}

bool TInstructionCheck::MisspeltSpecialKey(std::string_view section, std::string_view key) {
  // A key such as 2damemory3 has the prefix but not the upper case a storing key needs, so it is
  // told here and not reported again as an unknown column.
  if (!IsMemoryKey(key) && common::StartsWithIgnoreCase(key, kMemoryKeyPrefix)) {
    Add(kWarning, section, key,
        "a run takes this key for a column label: a storing key begins with 2DAMEMORY in "
        "upper case");
    return true;
  }
  for (std::string_view exact : {kExclusiveColumnKey, kLabelIndexKey}) {
    if (key != exact && common::EqualsIgnoreCase(key, exact)) {
      Add(kWarning, section, key,
          "a run takes this key for a column label: " + Quoted(exact) +
              " counts only written so, letter case "
              "included");
      return true;
    }
  }
  return false;
}

void TInstructionCheck::CheckCell(const TTable& table, std::string_view section, const IniFile::KeyValue& cell,
                                  std::span<const std::string_view> kindKeys) {
  if (MisspeltSpecialKey(section, cell.key)) return;
  if (table.Unknown(cell.key)) {
    // Reading *table.columns relies on Unknown answering true only when the columns are known. The
    // keys of the modifier kind join the candidates, since the key may be a misspelt one of those.
    std::vector<std::string> candidates = *table.columns;
    candidates.insert(candidates.end(), kindKeys.begin(), kindKeys.end());
    Add(kWarning, section, cell.key,
        "the data folder's " + table.name + " has no column " + Quoted(cell.key) + Suggestion(cell.key, candidates));
  }
  // The value is noted even when the column is unknown, so that its token is not reported as
  // unused as well.
  NoteValue(cell.value, section, cell.key, TResolves::Both);
}

void TInstructionCheck::CheckRowStore(const TTable& table, std::string_view section, const IniFile::KeyValue& store) {
  // The store is recorded before its column is checked; a misspelt column then gives one warning
  // and not further errors for each use of the slot.
  NoteStore(section, store.key);
  if (store.value == kRowIndexKey || store.value == kRowLabelKey || !table.Unknown(store.value)) return;
  std::vector<std::string> candidates = *table.columns;
  candidates.insert(candidates.end(), {std::string(kRowIndexKey), std::string(kRowLabelKey)});
  Add(kWarning, section, store.key,
      "the data folder's " + table.name + " has no column " + Quoted(store.value) + ", so nothing is stored" +
          Suggestion(store.value, candidates));
}

void TInstructionCheck::NoteStore(std::string_view section, std::string_view key) {
  // The number is drawn before the slot is worked out, so the store's place follows from where its
  // key stands.
  const int64_t order = ++order_;
  if (const std::optional<uint32_t> slot = MemorySlot(key, section, key, "written")) {
    memoryStores_.push_back({*slot, std::string(section), std::string(key), order});
  }
}

void TInstructionCheck::CheckAddRow(TTable& table, const std::string& section) {
  // Turns true at the first entry that makes the row. From then on storing keys store, and an
  // exclusive column key comes too late.
  bool rowMade = false;
  for (const IniFile::KeyValue& entry : ini_.Entries(section)) {
    const std::string& key = entry.key;
    // The extended form accepts this key anywhere. In the early form it counts only with a value
    // and ahead of the row; an empty one ahead of the row falls through and is checked like a
    // cell.
    if (key == kExclusiveColumnKey && (extended_ || (!rowMade && !entry.value.empty()))) continue;
    if (key == kExclusiveColumnKey && rowMade) {
      LateExclusiveColumn(section, key);
      continue;
    }
    if (common::EqualsIgnoreCase(key, kRowLabelKey)) {
      if (!IsHighValue(entry.value)) NoteValue(entry.value, section, key, TResolves::MemoryOnly);
      // An empty row label makes no row, so the entries after it are still ahead of the first
      // cell.
      rowMade = rowMade || !entry.value.empty();
      continue;
    }
    if (IsMemoryKey(key)) {
      if (rowMade) {
        CheckRowStore(table, section, entry);
      } else {
        Add(kWarning, section, key,
            "before the first cell a storing key makes the row and is taken for a column label, storing nothing: "
            "put it after a cell");
      }
      // The misplaced key makes the row itself. Of 2DAMEMORY1 and 2DAMEMORY2 at the top of a
      // section, the first is warned about and not recorded as a store, while the second is
      // checked as a proper one.
      rowMade = true;
      continue;
    }
    rowMade = true;
    if (!IsHighValue(entry.value)) CheckCell(table, section, entry, kAddRowKeys);
  }
}

void TInstructionCheck::CheckChangeRow(TTable& table, const std::string& section) {
  bool named = false;
  for (const IniFile::KeyValue& entry : ini_.Entries(section)) {
    const std::string& key = entry.key;
    // RowIndex and RowLabel count in any letter case, LabelIndex only as written.
    const bool identifier = common::EqualsIgnoreCase(key, kRowIndexKey) ||
                            common::EqualsIgnoreCase(key, kRowLabelKey) || key == kLabelIndexKey;
    // Only the first identifier with a value names the row. A later one goes on to CheckCell and
    // is checked as a column label.
    if (!named && identifier) {
      named = NamesRow(section, entry);
      continue;
    }
    if (!named) {
      Add(kError, section, key,
          "no RowIndex, RowLabel or LabelIndex before this key names the row: the modifier changes nothing");
      // One finding covers the rest of the section, since no later key has an effect either.
      return;
    }
    if (IsMemoryKey(key)) {
      CheckRowStore(table, section, entry);
      continue;
    }
    CheckCell(table, section, entry, kChangeRowKeys);
  }
}

bool TInstructionCheck::NamesRow(std::string_view section, const IniFile::KeyValue& identifier) {
  const std::string& value = identifier.value;
  if (value.empty()) return false;
  // The value of LabelIndex is not noted as a token use, unlike that of the other two identifiers.
  if (identifier.key == kLabelIndexKey) return true;
  NoteValue(value, section, identifier.key, TResolves::MemoryOnly);
  if (common::EqualsIgnoreCase(identifier.key, kRowIndexKey) && !IsMemoryKey(value)) {
    try {
      // Called only to see whether it throws; the number itself is not needed.
      common::StrToInt32(value);
    } catch (const std::exception&) {
      Add(kError, section, identifier.key, Quoted(value) + " is no row index: the run ends here");
    }
  }
  // True even after a bad row index: a row was named, and CheckChangeRow should not add that none
  // was.
  return true;
}

void TInstructionCheck::CheckCopyRow(TTable& table, const std::string& section) {
  bool source = false;
  bool copied = false;
  bool told = false; // a finding says already why no row is copied
  for (const IniFile::KeyValue& entry : ini_.Entries(section)) {
    const std::string& key = entry.key;
    const std::string& value = entry.value;
    if (extended_ && key == kExclusiveColumnKey) continue;
    if (common::EqualsIgnoreCase(key, kRowIndexKey) && !source) {
      // Digits alone name the row: 12 does, 2DAMEMORY1 does not and is warned about. An empty
      // value leaves the question to a later key.
      source = common::IsDigits(value);
      if (!source && !value.empty()) {
        Add(kWarning, section, key,
            "a CopyRow names its row in digits: " + Quoted(value) + " names none, so nothing is copied");
        told = true;
      }
      continue;
    }
    // Once the source is known, a further RowIndex or RowLabel is no longer an identifier and
    // reaches the cell check below.
    if (common::EqualsIgnoreCase(key, kRowLabelKey) && !source && !value.empty()) {
      NoteValue(value, section, key, TResolves::MemoryOnly);
      source = true;
      continue;
    }
    if (key == kExclusiveColumnKey && !value.empty()) {
      if (copied) LateExclusiveColumn(section, key);
      continue;
    }
    // A storing key needs only the source row here, not a cell before it as in CheckAddRow.
    if (source && IsMemoryKey(key)) {
      CheckRowStore(table, section, entry);
      continue;
    }
    if (common::EqualsIgnoreCase(key, kNewRowLabelKey) && !value.empty()) {
      if (copied) Add(kWarning, section, key, "after the first cell this key has no effect: put it before the cells");
      if (!IsHighValue(value)) NoteValue(value, section, key, TResolves::MemoryOnly);
      continue;
    }
    // Keys ahead of the one that names the row are passed over without a finding of their own.
    if (!source || key.empty()) continue;
    copied = true;
    // The entry counts as a cell even when its value is of these two kinds, so copied is set
    // before the test; only its column and token go unchecked.
    if (!IsHighValue(value) && !IsIncrementValue(value)) CheckCell(table, section, entry, kCopyRowKeys);
  }
  if (!source && !told) Add(kWarning, section, "", "no RowIndex or RowLabel names the row to copy: nothing is copied");
}

void TInstructionCheck::CheckAddColumn(TTable& table, const std::string& section) {
  const std::vector<IniFile::KeyValue> entries = ini_.Entries(section);
  // The first ColumnLabel with a value counts. An empty one ahead of it is among the keys warned
  // about as ignored.
  const auto label = std::find_if(entries.begin(), entries.end(), [](const IniFile::KeyValue& e) {
    return common::EqualsIgnoreCase(e.key, kColumnLabelKey) && !e.value.empty();
  });
  if (label == entries.end()) {
    Add(kWarning, section, "", "no " + std::string(kColumnLabelKey) + " names the column: nothing is added");
    return;
  }
  for (auto entry = entries.begin(); entry != label; ++entry) {
    Add(kWarning, section, entry->key, "before " + std::string(kColumnLabelKey) + " a run ignores this key");
  }
  // The label is noted before the keys after it, so a label that reads 2DAMEMORY1 comes before a
  // store to slot 1 in the same section and is told as used too early.
  AddColumnTo(table, section, *label);
  for (auto entry = label + 1; entry != entries.end(); ++entry) CheckAddColumnKey(section, *entry);
}

void TInstructionCheck::AddColumnTo(TTable& table, std::string_view section, const IniFile::KeyValue& label) {
  NoteValue(label.value, section, label.key, TResolves::MemoryOnly);
  // A token's text is only known during a run, so such a column can be neither compared nor added
  // to the known ones.
  if (!table.columns || IsMemoryKey(label.value)) return;
  if (std::find(table.columns->begin(), table.columns->end(), label.value) != table.columns->end()) {
    Add(kError, section, label.key,
        "the data folder's " + table.name + " has a column " + Quoted(label.value) + " already: nothing is added");
    return;
  }
  // Makes the new column known to the modifiers that follow for this table; without it their cells
  // would be reported as having no column.
  table.columns->push_back(label.value);
}

void TInstructionCheck::CheckAddColumnKey(std::string_view section, const IniFile::KeyValue& entry) {
  const std::string& key = entry.key;
  if (IsMemoryKey(key)) {
    // Recorded as a store even if the value below selects nothing, so uses of the slot are not
    // reported on top of that warning.
    NoteStore(section, key);
    const char form = entry.value.empty() ? '\0' : common::ToLowerAscii(entry.value.front());
    const std::string rest = entry.value.empty() ? std::string() : entry.value.substr(1);
    // I5 selects a row by index and Labc the row labelled abc. A bare L has no label and is warned
    // about, as is Ix, whose rest is no number.
    if (entry.value != kColumnLabelKey && !(form == 'i' && common::IsDigits(rest)) && !(form == 'l' && !rest.empty())) {
      Add(kWarning, section, key,
          Quoted(entry.value) +
              " selects nothing to store: ColumnLabel, I and a row index, or L and a row label is "
              "expected");
    }
    return;
  }
  if (common::EqualsIgnoreCase(key, kDefaultValueKey) || common::EqualsIgnoreCase(key, kColumnLabelKey)) {
    // A second ColumnLabel is accepted in silence, but its value is not noted.
    if (common::EqualsIgnoreCase(key, kDefaultValueKey)) NoteValue(entry.value, section, key, TResolves::Both);
    return;
  }
  const char form = key.empty() ? '\0' : common::ToLowerAscii(key.front());
  // An empty key keeps an offset of 0, because substr throws when it starts beyond the end.
  const std::string_view rest = std::string_view(key).substr(key.empty() ? 0 : 1);
  if (form == 'i' && common::IsDigits(rest)) {
    if (IsMemoryKey(entry.value)) {
      Add(kWarning, section, key,
          "a row index key writes a 2DAMEMORY token into the cell as it stands; a row label key (L) reads its "
          "slot");
    }
    // StrRefOnly keeps a memory token in this cell from counting as a read, since it is written as
    // plain text; with the L form both kinds are resolved.
    NoteValue(entry.value, section, key, TResolves::StrRefOnly);
  } else if (form == 'l' && !rest.empty()) {
    NoteValue(entry.value, section, key, TResolves::Both);
  } else {
    Add(kWarning, section, key, "no run reads this key" + Suggestion(key, Names(kAddColumnKeys)));
  }
}

} // namespace kestrun::check
