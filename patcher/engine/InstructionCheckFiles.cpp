#include "patcher/engine/InstructionChecker.h"

#include "common/FileHelpers.h"
#include "common/HostPath.h"
#include "common/Text.h"
#include "patcher/engine/ScriptCompiler.h"
#include "patcher/formats/UERFFile.h"
#include "patcher/formats/UTLKFile.h"
#include "patcher/instructions/InstructionKeys.h"
#include "patcher/instructions/MemoryTokens.h"

namespace kestrun::check {

void TInstructionCheck::CheckTLKList() {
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

bool TInstructionCheck::NoteStrRefSet(const std::string& key, const std::string& value) {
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

void TInstructionCheck::CheckReplacementTable(const std::string& key, const std::string& table) {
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

std::optional<uint32_t> TInstructionCheck::ReplacementEntryCount(const std::string& table, std::string_view listKey) {
  try {
    return TTLKFileHandler(common::ResolveChild(dataFolder_, table)).StringCount();
  } catch (const std::exception& failure) {
    Add(kError, kTLKListSection, listKey,
        "the data folder's " + table + " cannot be read (" + failure.what() + "): no entry is replaced from it");
    return std::nullopt;
  }
}

void TInstructionCheck::CheckGFFList() {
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

void TInstructionCheck::CheckFieldPath(const std::string& section, const IniFile::KeyValue& entry) {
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

void TInstructionCheck::CheckPlacement(const std::string& section, const IniFile::KeyValue& listed,
                                       std::string_view list, bool replaceByList) {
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

void TInstructionCheck::CheckDestination(const std::string& section) {
  const std::string destination = ini_.ReadString(section, kDestinationKey);
  if (NamesOverride(destination) || (NamesArchive(destination) && common::IsSafeRelativePath(destination))) return;
  Add(kError, section, WrittenKey(section, kDestinationKey),
      Quoted(destination) + " is neither override nor an archive below the game folder: the file is skipped");
}

void TInstructionCheck::CheckFieldSections(const std::string& fileSection) {
  fieldsDone_.clear();
  WalkFieldSections(ini_, fileSection, AddFieldLinksOf(ini_, fileSection), *this);
}

void TInstructionCheck::Missing(const TFieldLink& link) {
  NeedSection(link.section, link.by, link.key, kWarning, ": no field is added");
}

void TInstructionCheck::Loop(const TFieldLink& link, const std::string& chain) {
  Add(kWarning, link.by, link.key,
      "the section " + Bracketed(link.section) + " nests itself (" + chain + "): the field is not added");
}

bool TInstructionCheck::Enter(const TFieldLink& link, const TFieldSection& field, const TFieldSection* enclosing) {
  if (checkedFields_.insert(Lower(link.section)).second) CheckFieldSection(field);
  CheckFieldPlace(field, ParentOf(field, enclosing));
  if (fieldsDone_.count(Lower(link.section)) > 0) return false;
  return !field.type || HoldsFields(*field.type);
}

TParent TInstructionCheck::ParentOf(const TFieldSection& field, const TFieldSection* enclosing) {
  if (field.path) return field.path->empty() ? TParent::Struct : TParent::Unknown;
  if (enclosing == nullptr) return TParent::Struct;
  if (enclosing->type == gftList) return TParent::List;
  return enclosing->type == gftStruct ? TParent::Struct : TParent::Unknown;
}

void TInstructionCheck::CheckFieldPlace(const TFieldSection& field, TParent parent) {
  if (!field.type) return;
  if (parent == TParent::Struct && field.label.empty()) {
    Add(kWarning, field.name, WrittenKey(field.name, kLabelKey),
        "a field added to a struct needs a label (only a struct added to a list has none): the field is not added");
  } else if (parent == TParent::List && (*field.type != gftStruct || !field.label.empty())) {
    Add(kWarning, field.name, WrittenKey(field.name, field.label.empty() ? kFieldTypeKey : kLabelKey),
        "a list takes only structs without a label: the field is not added");
  }
}

void TInstructionCheck::CheckFieldSection(const TFieldSection& field) {
  const std::string& section = field.name;
  std::vector<std::string> known = Names(kFieldSectionKeys);
  known.emplace_back(kAddFieldKeyPrefix);
  std::vector<TGFFLocText> texts;
  for (const std::string& key : UniqueKeys(section)) {
    if (IsAddFieldKey(key) || EqualsAnyIgnoreCase(key, kFieldSectionKeys)) continue;
    if (!IsLanguageKey(key)) {
      Add(kWarning, section, key, "no run reads this key" + Suggestion(key, known));
    } else if (const std::optional<uint32_t> language = common::DigitsToUInt32(key.substr(kLanguageKeyPrefix.size()))) {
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

void TInstructionCheck::CheckFieldValue(const TFieldSection& field, std::vector<TGFFLocText> texts) {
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

void TInstructionCheck::CheckCompileList() {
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

void TInstructionCheck::NoteScriptTokens(const std::string& name, std::string_view listKey) {
  try {
    const std::string source = common::ReadWholeFile(common::ResolveChild(dataFolder_, name));
    for (const TScriptToken& token : FindScriptTokens(source)) {
      NoteValue(token.name, kCompileListSection, listKey, TResolves::Both);
    }
  } catch (const std::exception& failure) {
    Add(kError, kCompileListSection, listKey, "the data folder's " + name + " cannot be read: " + failure.what());
  }
}

// The model tells what is wrong with a binary patch's entries and keys; the check adds whether the
// file is in the data folder and notes the tokens the values use.
void TInstructionCheck::CheckHACKList() {
  for (const IniFile::KeyValue& listed : ini_.Entries(kHACKListSection)) {
    const std::string& file = listed.value;
    if (Take(kHACKListSection, listed.key, TFindingCode::ShortFileName)) continue;
    if (Take(kHACKListSection, listed.key, TFindingCode::NoPlainFileName)) continue;
    NeedDataFile(file, kHACKListSection, listed.key, kError, ": it is not patched");
    if (TakeMissingSection(file, kHACKListSection, listed.key)) continue;
    for (const IniFile::KeyValue& entry : ini_.Entries(file)) CheckOffset(file, entry);
  }
}

void TInstructionCheck::CheckOffset(const std::string& file, const IniFile::KeyValue& entry) {
  if (common::EqualsIgnoreCase(entry.key, kHackReplaceFileKey)) {
    Take(file, entry.key, TFindingCode::MisplacedKey);
    return;
  }
  if (Take(file, entry.key, TFindingCode::NoOffset)) return;
  NoteValue(entry.value, file, entry.key, TResolves::Both);
  if (!Take(file, entry.key, TFindingCode::NumberTooLarge)) Take(file, entry.key, TFindingCode::NoNumber);
}

void TInstructionCheck::CheckInstallList() {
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

void TInstructionCheck::CheckInstalledFile(const std::string& list, const IniFile::KeyValue& entry, bool intoArchive) {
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

// The model tells what is wrong with a sound set's entries and slots; the check adds the placement
// and notes the tokens the slots use.
void TInstructionCheck::CheckSSFList() {
  for (const IniFile::KeyValue& listed : ini_.Entries(kSSFListSection)) {
    const std::string& section = listed.value;
    if (Take(kSSFListSection, listed.key, TFindingCode::NoPlainFileName)) continue;
    if (TakeMissingSection(section, kSSFListSection, listed.key)) continue;
    CheckPlacement(section, listed, kSSFListSection, common::StartsWithIgnoreCase(listed.key, kReplaceKeyPrefix));
    for (const IniFile::KeyValue& entry : ini_.Entries(section)) {
      if (IsPlacementKey(entry.key) || Take(section, entry.key, TFindingCode::NoSoundSlot)) continue;
      NoteValue(entry.value, section, entry.key, TResolves::Both);
      Take(section, entry.key, TFindingCode::NoStrRef);
    }
  }
}

} // namespace kestrun::check
