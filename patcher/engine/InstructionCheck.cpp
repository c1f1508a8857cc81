#include "patcher/engine/InstructionCheck.h"

#include "common/Errors.h"
#include "common/FileHelpers.h"
#include "common/HostPath.h"
#include "common/Text.h"
#include "patcher/engine/InstructionForm.h"
#include "patcher/instructions/FieldSections.h"
#include "patcher/instructions/InstructionKeys.h"
#include "patcher/instructions/MemoryTokens.h"
#include "patcher/engine/ScriptCompiler.h"
#include "patcher/engine/UTokenMemory.h"
#include "patcher/formats/UERFFile.h"
#include "patcher/formats/UTLKFile.h"
#include "patcher/formats/USSFFile.h"
#include "patcher/twoda/ModifierValues.h"
#include "patcher/twoda/U2DAEdit.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <tuple>
#include <unordered_map>

namespace kestrun {

namespace {

namespace fs = std::filesystem;
using common::IniFile;

constexpr TCheckLevel kWarning = TCheckLevel::Warning;
constexpr TCheckLevel kError = TCheckLevel::Error;
// Where a use of a token stands in the run: the 2DA list numbers its keys from 1 as it works them;
// every list that reads tokens after it stands at the end.
constexpr int64_t kAfterTables = std::numeric_limits<int64_t>::max();

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }
std::string Bracketed(std::string_view section) { return "[" + std::string(section) + "]"; }
std::string Lower(std::string_view text) { return common::ToLowerAscii(text); }

std::vector<std::string> Names(std::span<const std::string_view> names) { return {names.begin(), names.end()}; }

bool EqualsAnyIgnoreCase(std::string_view key, std::span<const std::string_view> names) {
  return std::any_of(names.begin(), names.end(),
                     [key](std::string_view name) { return common::EqualsIgnoreCase(key, name); });
}

// "; did you mean "X"?" for the candidate nearest to `name`, or nothing when none is near.
std::string Suggestion(std::string_view name, const std::vector<std::string>& candidates) {
  const std::optional<std::string> nearest = common::NearestName(name, candidates);
  return nearest ? "; did you mean " + Quoted(*nearest) + "?" : std::string();
}

// The same for a key numbered at its end ("AdRow0"): the nearest word with the key's number.
std::string NumberedSuggestion(std::string_view key, const std::vector<std::string>& words) {
  size_t stem = key.size();
  while (stem > 0 && key[stem - 1] >= '0' && key[stem - 1] <= '9') --stem;
  const std::optional<std::string> nearest = common::NearestName(key.substr(0, stem), words);
  return nearest ? "; did you mean " + Quoted(*nearest + std::string(key.substr(stem))) + "?" : std::string();
}

// A number written in digits that a run reads as a 32-bit integer; nothing when it does not fit.
std::optional<int32_t> Int32OfDigits(std::string_view digits) {
  const std::optional<uint32_t> number = common::DigitsToUInt32(digits);
  if (!number || *number > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
  return static_cast<int32_t>(*number);
}

bool IsToken(std::string_view value) { return IsStrRefTokenText(value) || IsMemoryKey(value); }

// The comment a value seems to end in: from the first ";" that follows a blank.
std::optional<std::string> TrailingComment(std::string_view value) {
  for (size_t i = 1; i < value.size(); ++i) {
    if (value[i] == ';' && (value[i - 1] == ' ' || value[i - 1] == '\t')) return std::string(value.substr(i));
  }
  return std::nullopt;
}

// Which tokens a value is resolved for where it stands.
enum class TResolves { Both, MemoryOnly, StrRefOnly };

struct TTokenUse {
  std::string token;
  uint32_t number = 0;
  std::string section;
  std::string key;
  int64_t order = 0;
};

struct TMemoryStore {
  uint32_t slot = 0;
  std::string section;
  std::string key;
  int64_t order = 0;
};

// The table a 2DA list entry works on, as far as the data folder tells: the columns of the mod's
// copy and those its AddColumn modifiers add, in order.
struct TTable {
  std::string name;
  std::optional<std::vector<std::string>> columns;

  bool Unknown(std::string_view column) const {
    return columns && std::none_of(columns->begin(), columns->end(),
                                   [column](const std::string& c) { return common::EqualsIgnoreCase(c, column); });
  }
};

// What receives a field, as far as the instruction file tells.
enum class TParent { Struct, List, Unknown };

class TInstructionCheck : private TFieldVisitor {
public:
  TInstructionCheck(const IniFile& instructions, fs::path dataFolder)
      : ini_(instructions), dataFolder_(std::move(dataFolder)), extended_(IsExtendedForm(instructions)) {}

  std::vector<TCheckFinding> Run() {
    CheckRepeatedSections();
    CheckEveryLine();
    CheckSettings();
    CheckTLKList();
    Check2DAList();
    CheckGFFList();
    CheckCompileList();
    CheckHACKList();
    CheckInstallList();
    CheckSSFList();
    CheckStrRefTokens();
    CheckMemoryTokens();
    CheckUnusedSections();
    return InFileOrder();
  }

private:
  void Add(TCheckLevel level, std::string_view section, std::string_view key, std::string message) {
    findings_.push_back({level, std::string(section), std::string(key), std::move(message)});
  }

  // --- What every line and section is checked for ---

  void CheckRepeatedSections() {
    for (const std::string& section : ini_.IgnoredSections()) {
      Add(kError, section, "",
          "the section is repeated: a run reads only the first " + Bracketed(section) +
              ", so the keys of this one are lost");
    }
  }

  void CheckEveryLine() {
    for (const std::string& section : ini_.SectionNames()) {
      std::unordered_map<std::string, std::string> firstValues;
      for (const IniFile::KeyValue& line : ini_.WrittenEntries(section)) {
        if (const std::optional<std::string> comment = TrailingComment(line.value)) {
          Add(kWarning, section, line.key,
              "the value ends in " + Quoted(*comment) +
                  ", which a run reads as part of it: a comment needs a line of "
                  "its own");
        }
        const auto [first, isFirst] = firstValues.try_emplace(Lower(line.key), line.value);
        if (isFirst) continue;
        if (first->second == line.value) {
          Add(kWarning, section, line.key, "the key is repeated");
        } else {
          Add(kError, section, line.key,
              "the key is repeated with the value " + Quoted(line.value) +
                  ", which is never used: every occurrence of a key takes its first value, " + Quoted(first->second));
        }
      }
    }
  }

  void CheckUnusedSections() {
    std::vector<std::string> candidates = Names(kListSections);
    candidates.insert(candidates.end(), missingSections_.begin(), missingSections_.end());
    for (const std::string& section : UnusedSections(ini_)) {
      const std::optional<std::string> nearest = common::NearestName(section, candidates);
      Add(kWarning, section, "",
          "no list uses this section" + (nearest ? "; did you mean " + Bracketed(*nearest) + "?" : std::string()));
    }
  }

  // --- Names an entry gives: files, sections ---

  // False after an error when `name` is no plain file name (a run skips the entry).
  bool PlainFileName(const std::string& name, std::string_view section, std::string_view key) {
    if (name.empty() || common::IsPlainFileName(name)) return true;
    Add(kError, section, key, Quoted(name) + " is no plain file name: the entry is skipped");
    return false;
  }

  bool InDataFolder(const std::string& name) const {
    return common::IsPlainFileName(name) && common::FileExists(common::ResolveChild(dataFolder_, name));
  }

  bool NeedDataFile(const std::string& name, std::string_view section, std::string_view key, TCheckLevel level,
                    std::string_view consequence) {
    if (InDataFolder(name)) return true;
    Add(level, section, key, Quoted(name) + " is not in the data folder" + std::string(consequence));
    return false;
  }

  bool NeedSection(const std::string& name, std::string_view section, std::string_view key, TCheckLevel level,
                   std::string_view consequence) {
    if (ini_.SectionExists(name)) return true;
    missingSections_.push_back(name);
    Add(level, section, key, "the section " + Bracketed(name) + " is missing" + std::string(consequence));
    return false;
  }

  // The key of `section` that is `name` in any letter case, as written (`name` when there is none).
  std::string WrittenKey(std::string_view section, std::string_view name) const {
    for (const std::string& key : ini_.Keys(section)) {
      if (common::EqualsIgnoreCase(key, name)) return key;
    }
    return std::string(name);
  }

  // --- Tokens ---

  // Notes the token a value is when it stands where a run resolves one.
  void NoteValue(const std::string& value, std::string_view section, std::string_view key, TResolves resolves) {
    const int64_t order = inTables_ ? ++order_ : kAfterTables;
    if (resolves != TResolves::MemoryOnly && IsStrRefTokenText(value)) {
      const std::optional<int32_t> number = Int32OfDigits(std::string_view(value).substr(kStrRefKeyPrefix.size()));
      if (!number) {
        Add(kError, section, key, Quoted(value) + " names a token beyond 2147483647: the run ends here");
        return;
      }
      strRefUses_.push_back({value, static_cast<uint32_t>(*number), std::string(section), std::string(key), order});
    } else if (resolves != TResolves::StrRefOnly && IsMemoryKey(value)) {
      if (const std::optional<uint32_t> slot = MemorySlot(value, section, key, "read")) {
        memoryUses_.push_back({value, *slot, std::string(section), std::string(key), order});
      }
    }
  }

  // The slot a 2DAMEMORY token or storing key names (slot 1 for 0); slot 1 after a finding when it
  // names none, as a run takes it; nothing after a finding when the run would end on it.
  std::optional<uint32_t> MemorySlot(std::string_view token, std::string_view section, std::string_view key,
                                     std::string_view verb) {
    std::optional<int32_t> slot;
    try {
      slot = MemorySlotOf(token);
    } catch (const common::EConvertError&) {
      Add(kError, section, key, Quoted(token) + " names a slot beyond 2147483647: the run ends here");
      return std::nullopt;
    }
    if (!slot) {
      Add(kWarning, section, key, Quoted(token) + " names no memory slot: slot 1 is " + std::string(verb) + " instead");
      return 1;
    }
    return static_cast<uint32_t>(*slot);
  }

  void CheckStrRefTokens() {
    std::set<uint32_t> used;
    for (const TTokenUse& use : strRefUses_) {
      used.insert(use.number);
      if (strRefSets_.count(use.number) == 0) {
        Add(kError, use.section, use.key,
            use.token + " is used, but " + Bracketed(kTLKListSection) + " sets no such token: a run writes 0");
      }
    }
    for (const auto& [number, key] : strRefSets_) {
      if (used.count(number) == 0) Add(kWarning, kTLKListSection, key, "the token " + key + " is never used");
    }
  }

  void CheckMemoryTokens() {
    std::map<uint32_t, const TMemoryStore*> firstStores;
    for (const TMemoryStore& store : memoryStores_) {
      const auto [it, first] = firstStores.try_emplace(store.slot, &store);
      if (!first && store.order < it->second->order) it->second = &store;
    }
    std::set<uint32_t> used;
    for (const TTokenUse& use : memoryUses_) {
      used.insert(use.number);
      const auto store = firstStores.find(use.number);
      if (store == firstStores.end()) {
        Add(kError, use.section, use.key, use.token + " is used, but no storing key stores it");
      } else if (store->second->order > use.order) {
        Add(kError, use.section, use.key,
            use.token + " is used before " + Bracketed(store->second->section) + " stores it");
      }
    }
    for (const TMemoryStore& store : memoryStores_) {
      if (used.count(store.slot) == 0) Add(kWarning, store.section, store.key, "the stored value is never used");
    }
  }

  // --- [Settings] ---

  bool ReadsAsNumber(std::string_view key) const {
    return ini_.ReadInteger(kSettingsSection, key, 0) != 0 || ini_.ReadInteger(kSettingsSection, key, 1) != 1;
  }

  void CheckSettings() {
    std::vector<std::string> known = Names(kNumberSettings);
    known.insert(known.end(), std::begin(kTextSettings), std::end(kTextSettings));
    for (const std::string& key : UniqueKeys(kSettingsSection)) {
      if (!EqualsAnyIgnoreCase(key, kNumberSettings) && !EqualsAnyIgnoreCase(key, kTextSettings)) {
        Add(kWarning, kSettingsSection, key, "no run reads this setting" + Suggestion(key, known));
      } else if (EqualsAnyIgnoreCase(key, kNumberSettings) && !ReadsAsNumber(key)) {
        Add(kWarning, kSettingsSection, key,
            Quoted(ini_.ReadString(kSettingsSection, key)) + " is no number: a run takes the default");
      }
    }
    if (!ini_.ReadBool(kSettingsSection, kFileExistsSetting, false)) {
      Add(kError, kSettingsSection, WrittenKey(kSettingsSection, kFileExistsSetting),
          "a run starts only with " + std::string(kFileExistsSetting) + "=1");
    }
  }

  std::vector<std::string> UniqueKeys(std::string_view section) const {
    std::vector<std::string> keys;
    std::set<std::string> seen;
    for (const std::string& key : ini_.Keys(section)) {
      if (seen.insert(Lower(key)).second) keys.push_back(key);
    }
    return keys;
  }

  // --- [TLKList] ---

  void CheckTLKList() {
    std::string firstToken;
    for (const std::string& key : UniqueKeys(kTLKListSection)) {
      const std::string value = ini_.ReadString(kTLKListSection, key);
      if (common::StartsWithIgnoreCase(key, kStrRefKeyPrefix)) {
        if (NoteStrRefSet(key, value) && firstToken.empty()) firstToken = key;
      } else if (common::StartsWithIgnoreCase(key, kReplaceKeyPrefix)) {
        CheckReplacementTable(key, value);
      } else {
        Add(kWarning, kTLKListSection, key,
            "no run reads this key" +
                NumberedSuggestion(key, {std::string(kStrRefKeyPrefix), std::string(kReplaceKeyPrefix)}));
      }
    }
    if (!firstToken.empty() && !InDataFolder("append.tlk") && !InDataFolder("appendf.tlk")) {
      Add(kError, kTLKListSection, firstToken,
          "the data folder holds neither append.tlk nor appendf.tlk: the tokens are left unset");
    }
  }

  bool NoteStrRefSet(const std::string& key, const std::string& value) {
    const std::string_view digits = std::string_view(key).substr(kStrRefKeyPrefix.size());
    if (!common::IsDigits(digits)) {
      Add(kWarning, kTLKListSection, key, "no run reads this key: a token is \"StrRef\" followed by digits");
      return false;
    }
    if (!common::IsDigits(value)) {
      Add(kWarning, kTLKListSection, key, Quoted(value) + " is no entry index: the token is not set");
      return false;
    }
    const std::optional<int32_t> number = Int32OfDigits(digits);
    if (!number || !Int32OfDigits(value)) {
      Add(kError, kTLKListSection, key, "a number beyond 2147483647: the run ends here");
      return false;
    }
    strRefSets_.try_emplace(static_cast<uint32_t>(*number), key);
    return true;
  }

  void CheckReplacementTable(const std::string& key, const std::string& table) {
    if (!PlainFileName(table, kTLKListSection, key)) return;
    const bool present = NeedDataFile(table, kTLKListSection, key, kError, ": no entry is replaced from it");
    if (!NeedSection(table, kTLKListSection, key, kWarning, ": no entry is replaced from it")) return;
    const std::optional<uint32_t> entries = present ? ReplacementEntryCount(table, key) : std::nullopt;
    for (const std::string& line : UniqueKeys(table)) {
      const std::string index = ini_.ReadString(table, line);
      if (!common::IsDigits(line) || !common::IsDigits(index)) {
        Add(kWarning, table, line, "a StrRef and an entry index are expected: the line is skipped");
      } else if (entries && common::DigitsToUInt32(index).value_or(*entries) >= *entries) {
        Add(kError, table, line,
            "entry " + index + " is beyond the " + std::to_string(*entries) + " entries of the data folder's " + table +
                ": the line is skipped");
      }
    }
  }

  // The entries of the data folder's replacement table; nothing after a finding when it cannot be read.
  std::optional<uint32_t> ReplacementEntryCount(const std::string& table, std::string_view listKey) {
    try {
      return TTLKFileHandler(common::ResolveChild(dataFolder_, table)).StringCount();
    } catch (const std::exception& failure) {
      Add(kError, kTLKListSection, listKey,
          "the data folder's " + table + " cannot be read (" + failure.what() + "): no entry is replaced from it");
      return std::nullopt;
    }
  }

  // --- [2DAList] ---

  void Check2DAList() {
    inTables_ = true;
    for (const IniFile::KeyValue& listed : ini_.Entries(k2DAListSection)) {
      const std::string& name = listed.value;
      if (name.empty()) {
        Add(kWarning, k2DAListSection, listed.key, "names no file: the entry is skipped");
        continue;
      }
      if (!PlainFileName(name, k2DAListSection, listed.key)) continue;
      TTable table{name, DataFolderColumns(name, listed.key)};
      if (!NeedSection(name, k2DAListSection, listed.key, kWarning, ": the table is saved unchanged")) continue;
      for (const IniFile::KeyValue& modifier : ini_.Entries(name)) CheckModifierKey(table, modifier);
    }
    inTables_ = false;
  }

  // The columns of the data folder's copy of the table, when the data folder has one.
  std::optional<std::vector<std::string>> DataFolderColumns(const std::string& name, std::string_view listKey) {
    if (!InDataFolder(name)) return std::nullopt;
    try {
      T2DAHandler table;
      table.LoadFromFile(common::ResolveChild(dataFolder_, name));
      std::vector<std::string> columns;
      for (int32_t c = 0; c < table.ColumnCount(); ++c) columns.push_back(table.GetColumnLabel(c));
      return columns;
    } catch (const std::exception& failure) {
      Add(kError, k2DAListSection, listKey, "the data folder's " + name + " cannot be read: " + failure.what());
      return std::nullopt;
    }
  }

  void CheckModifierKey(TTable& table, const IniFile::KeyValue& modifier) {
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

  // An "ExclusiveColumn" after the key that made the row, in an early-form file.
  void LateExclusiveColumn(std::string_view section, std::string_view key) {
    Add(kWarning, section, key,
        "after the cells an early-form file takes this key for a column label, so a second install adds the row "
        "again: put it first");
  }

  // True, after a finding, for a key that a run takes for a column label though it looks like a key
  // with a meaning of its own (its letter case differs).
  bool MisspeltSpecialKey(std::string_view section, std::string_view key) {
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

  void CheckCell(const TTable& table, std::string_view section, const IniFile::KeyValue& cell,
                 std::span<const std::string_view> kindKeys) {
    if (MisspeltSpecialKey(section, cell.key)) return;
    if (table.Unknown(cell.key)) {
      std::vector<std::string> candidates = *table.columns;
      candidates.insert(candidates.end(), kindKeys.begin(), kindKeys.end());
      Add(kWarning, section, cell.key,
          "the data folder's " + table.name + " has no column " + Quoted(cell.key) + Suggestion(cell.key, candidates));
    }
    NoteValue(cell.value, section, cell.key, TResolves::Both);
  }

  // A storing key of a row kind: slot noted, and the column it reads when the table is known.
  void CheckRowStore(const TTable& table, std::string_view section, const IniFile::KeyValue& store) {
    NoteStore(section, store.key);
    if (store.value == kRowIndexKey || store.value == kRowLabelKey || !table.Unknown(store.value)) return;
    std::vector<std::string> candidates = *table.columns;
    candidates.insert(candidates.end(), {std::string(kRowIndexKey), std::string(kRowLabelKey)});
    Add(kWarning, section, store.key,
        "the data folder's " + table.name + " has no column " + Quoted(store.value) + ", so nothing is stored" +
            Suggestion(store.value, candidates));
  }

  void NoteStore(std::string_view section, std::string_view key) {
    const int64_t order = ++order_;
    if (const std::optional<uint32_t> slot = MemorySlot(key, section, key, "written")) {
      memoryStores_.push_back({*slot, std::string(section), std::string(key), order});
    }
  }

  void CheckAddRow(TTable& table, const std::string& section) {
    bool rowMade = false;
    for (const IniFile::KeyValue& entry : ini_.Entries(section)) {
      const std::string& key = entry.key;
      if (key == kExclusiveColumnKey && (extended_ || (!rowMade && !entry.value.empty()))) continue;
      if (key == kExclusiveColumnKey && rowMade) {
        LateExclusiveColumn(section, key);
        continue;
      }
      if (common::EqualsIgnoreCase(key, kRowLabelKey)) {
        if (!IsHighValue(entry.value)) NoteValue(entry.value, section, key, TResolves::MemoryOnly);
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
        rowMade = true;
        continue;
      }
      rowMade = true;
      if (!IsHighValue(entry.value)) CheckCell(table, section, entry, kAddRowKeys);
    }
  }

  void CheckChangeRow(TTable& table, const std::string& section) {
    bool named = false;
    for (const IniFile::KeyValue& entry : ini_.Entries(section)) {
      const std::string& key = entry.key;
      const bool identifier = common::EqualsIgnoreCase(key, kRowIndexKey) ||
                              common::EqualsIgnoreCase(key, kRowLabelKey) || key == kLabelIndexKey;
      if (!named && identifier) {
        named = NamesRow(section, entry);
        continue;
      }
      if (!named) {
        Add(kError, section, key,
            "no RowIndex, RowLabel or LabelIndex before this key names the row: the modifier changes nothing");
        return;
      }
      if (IsMemoryKey(key)) {
        CheckRowStore(table, section, entry);
        continue;
      }
      CheckCell(table, section, entry, kChangeRowKeys);
    }
  }

  // A ChangeRow identifier: true when it names a row (as far as the file tells).
  bool NamesRow(std::string_view section, const IniFile::KeyValue& identifier) {
    const std::string& value = identifier.value;
    if (value.empty()) return false;
    if (identifier.key == kLabelIndexKey) return true;
    NoteValue(value, section, identifier.key, TResolves::MemoryOnly);
    if (common::EqualsIgnoreCase(identifier.key, kRowIndexKey) && !IsMemoryKey(value)) {
      try {
        common::StrToInt32(value);
      } catch (const std::exception&) {
        Add(kError, section, identifier.key, Quoted(value) + " is no row index: the run ends here");
      }
    }
    return true;
  }

  void CheckCopyRow(TTable& table, const std::string& section) {
    bool source = false;
    bool copied = false;
    bool told = false; // a finding says already why no row is copied
    for (const IniFile::KeyValue& entry : ini_.Entries(section)) {
      const std::string& key = entry.key;
      const std::string& value = entry.value;
      if (extended_ && key == kExclusiveColumnKey) continue;
      if (common::EqualsIgnoreCase(key, kRowIndexKey) && !source) {
        source = common::IsDigits(value);
        if (!source && !value.empty()) {
          Add(kWarning, section, key,
              "a CopyRow names its row in digits: " + Quoted(value) + " names none, so nothing is copied");
          told = true;
        }
        continue;
      }
      if (common::EqualsIgnoreCase(key, kRowLabelKey) && !source && !value.empty()) {
        NoteValue(value, section, key, TResolves::MemoryOnly);
        source = true;
        continue;
      }
      if (key == kExclusiveColumnKey && !value.empty()) {
        if (copied) LateExclusiveColumn(section, key);
        continue;
      }
      if (source && IsMemoryKey(key)) {
        CheckRowStore(table, section, entry);
        continue;
      }
      if (common::EqualsIgnoreCase(key, kNewRowLabelKey) && !value.empty()) {
        if (copied) Add(kWarning, section, key, "after the first cell this key has no effect: put it before the cells");
        if (!IsHighValue(value)) NoteValue(value, section, key, TResolves::MemoryOnly);
        continue;
      }
      if (!source || key.empty()) continue;
      copied = true;
      if (!IsHighValue(value) && !IsIncrementValue(value)) CheckCell(table, section, entry, kCopyRowKeys);
    }
    if (!source && !told)
      Add(kWarning, section, "", "no RowIndex or RowLabel names the row to copy: nothing is copied");
  }

  void CheckAddColumn(TTable& table, const std::string& section) {
    const std::vector<IniFile::KeyValue> entries = ini_.Entries(section);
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
    AddColumnTo(table, section, *label);
    for (auto entry = label + 1; entry != entries.end(); ++entry) CheckAddColumnKey(section, *entry);
  }

  void AddColumnTo(TTable& table, std::string_view section, const IniFile::KeyValue& label) {
    NoteValue(label.value, section, label.key, TResolves::MemoryOnly);
    if (!table.columns || IsMemoryKey(label.value)) return;
    if (std::find(table.columns->begin(), table.columns->end(), label.value) != table.columns->end()) {
      Add(kError, section, label.key,
          "the data folder's " + table.name + " has a column " + Quoted(label.value) + " already: nothing is added");
      return;
    }
    table.columns->push_back(label.value);
  }

  void CheckAddColumnKey(std::string_view section, const IniFile::KeyValue& entry) {
    const std::string& key = entry.key;
    if (IsMemoryKey(key)) {
      NoteStore(section, key);
      const char form = entry.value.empty() ? '\0' : common::ToLowerAscii(entry.value.front());
      const std::string rest = entry.value.empty() ? std::string() : entry.value.substr(1);
      if (entry.value != kColumnLabelKey && !(form == 'i' && common::IsDigits(rest)) &&
          !(form == 'l' && !rest.empty())) {
        Add(kWarning, section, key,
            Quoted(entry.value) +
                " selects nothing to store: ColumnLabel, I and a row index, or L and a row label is "
                "expected");
      }
      return;
    }
    if (common::EqualsIgnoreCase(key, kDefaultValueKey) || common::EqualsIgnoreCase(key, kColumnLabelKey)) {
      if (common::EqualsIgnoreCase(key, kDefaultValueKey)) NoteValue(entry.value, section, key, TResolves::Both);
      return;
    }
    const char form = key.empty() ? '\0' : common::ToLowerAscii(key.front());
    const std::string_view rest = std::string_view(key).substr(key.empty() ? 0 : 1);
    if (form == 'i' && common::IsDigits(rest)) {
      if (IsMemoryKey(entry.value)) {
        Add(kWarning, section, key,
            "a row index key writes a 2DAMEMORY token into the cell as it stands; a row label key (L) reads its "
            "slot");
      }
      NoteValue(entry.value, section, key, TResolves::StrRefOnly);
    } else if (form == 'l' && !rest.empty()) {
      NoteValue(entry.value, section, key, TResolves::Both);
    } else {
      Add(kWarning, section, key, "no run reads this key" + Suggestion(key, Names(kAddColumnKeys)));
    }
  }

  // --- [GFFList] and the field sections ---

  void CheckGFFList() {
    for (const IniFile::KeyValue& listed : ini_.Entries(kGFFListSection)) {
      const std::string& section = listed.value;
      if (!PlainFileName(section, kGFFListSection, listed.key)) continue;
      if (!NeedSection(section, kGFFListSection, listed.key, kWarning,
                       ": the GFF list ends here, and the files after it are not patched")) {
        return;
      }
      CheckPlacement(section, listed, kGFFListSection, false);
      for (const IniFile::KeyValue& entry : ini_.Entries(section)) CheckFieldPath(section, entry);
      if (extended_) CheckFieldSections(section);
    }
  }

  void CheckFieldPath(const std::string& section, const IniFile::KeyValue& entry) {
    if (extended_ && (IsPlacementKey(entry.key) || IsAddFieldKey(entry.key))) return;
    if (entry.key.empty()) {
      Add(kWarning, section, entry.key, "a field path is expected: the line is skipped");
      return;
    }
    if (entry.value.empty() && !extended_) {
      Add(kWarning, section, entry.key, "an empty value is skipped in an early-form file, which empties no field");
    }
    NoteValue(entry.value, section, entry.key, TResolves::Both);
  }

  // Where a GFF or sound-set section puts its file, in the extended form. `listed` is the list's key
  // that names the section; a "Replace" key puts the mod's copy in place when `replaceByList`.
  void CheckPlacement(const std::string& section, const IniFile::KeyValue& listed, std::string_view list,
                      bool replaceByList) {
    if (!extended_) return;
    for (const std::string& key : UniqueKeys(section)) {
      if (IsPlacementKey(key) && !IsKnownPlacementKey(key)) {
        Add(kWarning, section, key, "no run reads this key" + Suggestion(key, Names(kPlacementKeys)));
      }
    }
    CheckDestination(section);
    const std::string fileName = ini_.ReadString(section, kFilenameKey);
    PlainFileName(fileName, section, WrittenKey(section, kFilenameKey));
    const std::string copy = fileName.empty() ? section : fileName;
    if (replaceByList) {
      NeedDataFile(copy, list, listed.key, kError, ": the mod's copy cannot replace the file");
    } else if (ini_.ReadBool(section, kReplaceFileKey, false)) {
      NeedDataFile(copy, section, WrittenKey(section, kReplaceFileKey), kError,
                   ": the mod's copy cannot replace the file");
    }
  }

  void CheckDestination(const std::string& section) {
    const std::string destination = ini_.ReadString(section, kDestinationKey);
    if (NamesOverride(destination) || (NamesArchive(destination) && common::IsSafeRelativePath(destination))) return;
    Add(kError, section, WrittenKey(section, kDestinationKey),
        Quoted(destination) + " is neither override nor an archive below the game folder: the file is skipped");
  }

  // Walks the "AddField" keys from a GFF file's section as a run adds them.
  void CheckFieldSections(const std::string& fileSection) {
    fieldsDone_.clear();
    WalkFieldSections(ini_, fileSection, AddFieldLinksOf(ini_, fileSection), *this);
  }

  void Missing(const TFieldLink& link) override {
    NeedSection(link.section, link.by, link.key, kWarning, ": no field is added");
  }

  void Loop(const TFieldLink& link, const std::string& chain) override {
    Add(kWarning, link.by, link.key,
        "the section " + Bracketed(link.section) + " nests itself (" + chain + "): the field is not added");
  }

  // Each section is checked once, wherever it is named; its place in each.
  bool Enter(const TFieldLink& link, const TFieldSection& field, const TFieldSection* enclosing) override {
    if (checkedFields_.insert(Lower(link.section)).second) CheckFieldSection(field);
    CheckFieldPlace(field, ParentOf(field, enclosing));
    if (fieldsDone_.count(Lower(link.section)) > 0) return false;
    return !field.type || HoldsFields(*field.type);
  }

  void Leave(const TFieldSection& field) override { fieldsDone_.insert(Lower(field.name)); }

  // The parent a field section's field goes to: its own "Path" when it has one (empty: the root),
  // else the field of the enclosing section, or the root struct when `enclosing` is none.
  static TParent ParentOf(const TFieldSection& field, const TFieldSection* enclosing) {
    if (field.path) return field.path->empty() ? TParent::Struct : TParent::Unknown;
    if (enclosing == nullptr) return TParent::Struct;
    if (enclosing->type == gftList) return TParent::List;
    return enclosing->type == gftStruct ? TParent::Struct : TParent::Unknown;
  }

  // What the kind of parent alone rules out: a field without a label in a struct, and anything but
  // a struct without a label in a list.
  void CheckFieldPlace(const TFieldSection& field, TParent parent) {
    if (!field.type) return;
    if (parent == TParent::Struct && field.label.empty()) {
      Add(kWarning, field.name, WrittenKey(field.name, kLabelKey),
          "a field added to a struct needs a label (only a struct added to a list has none): the field is not added");
    } else if (parent == TParent::List && (*field.type != gftStruct || !field.label.empty())) {
      Add(kWarning, field.name, WrittenKey(field.name, field.label.empty() ? kFieldTypeKey : kLabelKey),
          "a list takes only structs without a label: the field is not added");
    }
  }

  void CheckFieldSection(const TFieldSection& field) {
    const std::string& section = field.name;
    std::vector<std::string> known = Names(kFieldSectionKeys);
    known.emplace_back(kAddFieldKeyPrefix);
    std::vector<TGFFLocText> texts;
    for (const std::string& key : UniqueKeys(section)) {
      if (IsAddFieldKey(key) || EqualsAnyIgnoreCase(key, kFieldSectionKeys)) continue;
      if (!IsLanguageKey(key)) {
        Add(kWarning, section, key, "no run reads this key" + Suggestion(key, known));
      } else if (const std::optional<uint32_t> language =
                     common::DigitsToUInt32(key.substr(kLanguageKeyPrefix.size()))) {
        texts.push_back({*language, ini_.ReadString(section, key)});
      } else {
        Add(kWarning, section, key, "names no language id: the field is not added");
      }
    }
    if (!field.type) {
      Add(kWarning, section, WrittenKey(section, kFieldTypeKey),
          (field.fieldType.empty() ? "no field type" : Quoted(field.fieldType) + " is no field type") +
              std::string(": the field is not added") + Suggestion(field.fieldType, FieldTypeNames()));
      return;
    }
    CheckFieldValue(field, std::move(texts));
    if (!HoldsFields(*field.type) && !field.nested.empty()) {
      Add(kWarning, section, field.nested.front().key,
          "a field of type " + field.fieldType + " holds no fields: the sections it names are not added");
    }
  }

  void CheckFieldValue(const TFieldSection& field, std::vector<TGFFLocText> texts) {
    const std::string& section = field.name;
    if (const std::optional<std::string> problem = NewFieldProblem({.Label = field.label, .Type = gftList})) {
      Add(kWarning, section, WrittenKey(section, kLabelKey), *problem + ": the field is not added");
    }
    const std::optional<std::string> value = field.WrittenValue();
    if (!value) return;
    const std::string key = WrittenKey(section, TFieldSection::ValueKey(*field.type));
    NoteValue(*value, section, key, TResolves::Both);
    if (IsToken(*value)) return;
    if (const std::optional<std::string> problem =
            NewFieldProblem({.Type = *field.type, .Value = *value, .Texts = std::move(texts)})) {
      Add(kWarning, section, key, *problem + ": the field is not added");
    }
  }

  // --- [CompileList] ---

  void CheckCompileList() {
    for (const IniFile::KeyValue& listed : ini_.Entries(kCompileListSection)) {
      const std::string& name = listed.value;
      if (!PlainFileName(name, kCompileListSection, listed.key)) continue;
      if (!common::EndsWithIgnoreCase(name, ".nss") || name.size() == 4) {
        Add(kError, kCompileListSection, listed.key, Quoted(name) + " is no script source (.nss): it is skipped");
        continue;
      }
      if (!NeedDataFile(name, kCompileListSection, listed.key, kError, ": it is not compiled")) continue;
      NoteScriptTokens(name, listed.key);
      if (!ini_.SectionExists(name)) continue;
      for (const std::string& key : UniqueKeys(name)) {
        if (!common::EqualsIgnoreCase(key, kDestinationKey)) {
          Add(kWarning, name, key, "no run reads this key" + Suggestion(key, {std::string(kDestinationKey)}));
        }
      }
      CheckDestination(name);
    }
  }

  void NoteScriptTokens(const std::string& name, std::string_view listKey) {
    try {
      const std::string source = common::ReadWholeFile(common::ResolveChild(dataFolder_, name));
      for (const TScriptToken& token : FindScriptTokens(source)) {
        NoteValue(token.name, kCompileListSection, listKey, TResolves::Both);
      }
    } catch (const std::exception& failure) {
      Add(kError, kCompileListSection, listKey, "the data folder's " + name + " cannot be read: " + failure.what());
    }
  }

  // --- [HACKList] ---

  void CheckHACKList() {
    for (const IniFile::KeyValue& listed : ini_.Entries(kHACKListSection)) {
      const std::string& file = listed.value;
      if (file.size() <= 4) {
        Add(kWarning, kHACKListSection, listed.key, "a run ignores a file name of four characters or fewer");
        continue;
      }
      if (!PlainFileName(file, kHACKListSection, listed.key)) continue;
      NeedDataFile(file, kHACKListSection, listed.key, kError, ": it is not patched");
      if (!NeedSection(file, kHACKListSection, listed.key, kWarning, ": it is not patched")) continue;
      const std::vector<IniFile::KeyValue> offsets = ini_.Entries(file);
      for (size_t i = 0; i < offsets.size(); ++i) CheckOffset(file, offsets[i], i == 0);
    }
  }

  void CheckOffset(const std::string& file, const IniFile::KeyValue& entry, bool first) {
    if (common::EqualsIgnoreCase(entry.key, kHackReplaceFileKey)) {
      if (!first)
        Add(kWarning, file, entry.key, "a run reads this key only as the first key of the section: here it is skipped");
      return;
    }
    if (!common::IsDigits(entry.key)) {
      Add(kWarning, file, entry.key,
          "a run reads only byte offsets in digits here: the key is skipped" +
              Suggestion(entry.key, {std::string(kHackReplaceFileKey)}));
      return;
    }
    NoteValue(entry.value, file, entry.key, TResolves::Both);
    if (!Int32OfDigits(entry.key)) {
      Add(kError, file, entry.key, "an offset beyond 2147483647: the run ends here");
    } else if (!IsToken(entry.value) && !common::IsDigits(entry.value)) {
      Add(kWarning, file, entry.key, Quoted(entry.value) + " is no number: the offset is skipped");
    } else if (!IsToken(entry.value) && !Int32OfDigits(entry.value)) {
      Add(kError, file, entry.key, "a value beyond 2147483647: the run ends here");
    }
  }

  // --- [InstallList] ---

  void CheckInstallList() {
    const std::vector<IniFile::KeyValue> lists = ini_.Entries(kInstallListSection);
    if (!lists.empty() && !ini_.ReadBool(kSettingsSection, kInstallerModeSetting, false)) {
      Add(kWarning, kInstallListSection, "",
          "the install list runs only in installer mode (" + std::string(kInstallerModeSetting) +
              "=1): no file is installed");
    }
    for (const IniFile::KeyValue& list : lists) {
      const std::string& destination = list.value;
      if (!common::IsSafeRelativePath(destination)) {
        Add(kError, kInstallListSection, list.key,
            Quoted(destination) + " is no install location below the game folder: its files are not installed");
        continue;
      }
      if (!NeedSection(list.key, kInstallListSection, list.key, kWarning, ": no file is installed")) continue;
      for (const IniFile::KeyValue& entry : ini_.Entries(list.key))
        CheckInstalledFile(list.key, entry, NamesArchive(destination));
    }
  }

  void CheckInstalledFile(const std::string& list, const IniFile::KeyValue& entry, bool intoArchive) {
    const std::string& file = entry.value;
    if (!PlainFileName(file, list, entry.key)) return;
    NeedDataFile(file, list, entry.key, kWarning, ": it is not installed");
    if (!intoArchive) return;
    const std::optional<TResourceName> name = ResourceNameOfFile(file);
    if (!name) {
      Add(kError, list, entry.key, Quoted(file) + " has no resource type an archive knows: it is not installed");
    } else if (name->resRef.empty()) {
      Add(kError, list, entry.key,
          Quoted(file) + " does not fit a resource name of 1 to 16 characters: it is not installed");
    } else if (!IsResRef(name->resRef)) {
      Add(kWarning, list, entry.key,
          Quoted(file) + " is longer than a resource name of 16 characters: it is placed under its first 16");
    }
  }

  // --- [SSFList] ---

  void CheckSSFList() {
    std::vector<std::string> slots;
    for (size_t slot = 0; slot < kSSFGameSlotCount; ++slot) slots.push_back(SSFSlotName(slot));
    for (const IniFile::KeyValue& listed : ini_.Entries(kSSFListSection)) {
      const std::string& section = listed.value;
      if (!PlainFileName(section, kSSFListSection, listed.key)) continue;
      if (!NeedSection(section, kSSFListSection, listed.key, kWarning, ": the sound set is not changed")) continue;
      CheckPlacement(section, listed, kSSFListSection, common::StartsWithIgnoreCase(listed.key, kReplaceKeyPrefix));
      for (const IniFile::KeyValue& entry : ini_.Entries(section)) {
        if (IsPlacementKey(entry.key)) continue;
        if (!SSFSlotOfName(entry.key)) {
          Add(kWarning, section, entry.key, "names no sound slot: the key is skipped" + Suggestion(entry.key, slots));
          continue;
        }
        NoteValue(entry.value, section, entry.key, TResolves::Both);
        if (!IsToken(entry.value) && !common::DigitsToUInt32(entry.value)) {
          Add(kWarning, section, entry.key, Quoted(entry.value) + " is no StrRef: the slot is not set");
        }
      }
    }
  }

  // --- The findings in the order of the file ---

  // Each finding once (a modifier section named twice is checked twice), sorted by where its
  // section and its key first stand in the file; the file as a whole and missing sections first.
  std::vector<TCheckFinding> InFileOrder() const {
    std::unordered_map<std::string, size_t> places; // "section" and "section\nkey", lower case
    const std::vector<std::string> sections = ini_.SectionNames();
    for (size_t s = 0; s < sections.size(); ++s) {
      const std::string section = Lower(sections[s]);
      places.try_emplace(section, (s + 1) << 20);
      const std::vector<std::string> keys = ini_.Keys(sections[s]);
      for (size_t k = 0; k < keys.size(); ++k)
        places.try_emplace(section + '\n' + Lower(keys[k]), ((s + 1) << 20) + k + 1);
    }
    auto place = [&](const TCheckFinding& finding) {
      const auto key = places.find(Lower(finding.Section) + '\n' + Lower(finding.Key));
      if (!finding.Key.empty() && key != places.end()) return key->second;
      const auto section = places.find(Lower(finding.Section));
      return section != places.end() ? section->second : 0;
    };
    std::vector<std::pair<size_t, TCheckFinding>> placed;
    std::set<std::tuple<TCheckLevel, std::string, std::string, std::string>> seen;
    for (const TCheckFinding& f : findings_) {
      if (seen.insert({f.Level, Lower(f.Section), Lower(f.Key), f.Message}).second) placed.emplace_back(place(f), f);
    }
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TCheckFinding> ordered;
    for (auto& [where, finding] : placed) ordered.push_back(std::move(finding));
    return ordered;
  }

  const IniFile& ini_;
  fs::path dataFolder_;
  bool extended_;
  std::vector<TCheckFinding> findings_;
  std::vector<std::string> missingSections_;
  std::map<uint32_t, std::string> strRefSets_; // token number -> its [TLKList] key
  std::vector<TTokenUse> strRefUses_;
  std::vector<TMemoryStore> memoryStores_;
  std::vector<TTokenUse> memoryUses_;
  std::set<std::string> checkedFields_; // field sections checked, lower case
  std::set<std::string> fieldsDone_;    // of the GFF file's walk, lower case
  bool inTables_ = false;
  int64_t order_ = 0;
};

} // namespace

std::vector<TCheckFinding> CheckInstructions(const common::IniFile& instructions,
                                             const std::filesystem::path& dataFolder) {
  return TInstructionCheck(instructions, dataFolder).Run();
}

} // namespace kestrun
