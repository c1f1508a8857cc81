/*
 * Walks the lists for talk table entries, GFF files, scripts, binary patches, installed files and
 * sound sets, and adds to the model's findings what only the data folder can tell. For an entry,
 * Take first moves the model's findings into the result, and one that makes the entry unusable
 * ends its check. After that the files are looked up and the named section is walked line by line.
 * Values go to NoteValue and token sets to strRefSets_, which the token checks compare once the
 * lists are done. Added GFF fields are followed by WalkFieldSections, which reports back through
 * Enter, Missing and Loop.
 */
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

// The model tells what is wrong with the keys, the tokens and the replacement tables' lines; the check
// adds whether the data folder has the files and notes the tokens set.
void TInstructionCheck::CheckTLKList() {
  // Remembers the first token that is properly set, so that missing talk tables are told once, at
  // that key, and not for each token.
  std::string firstToken;
  for (const std::string& key : UniqueKeys(kTLKListSection)) {
    const std::string value = ini_.ReadString(kTLKListSection, key);
    if (common::StartsWithIgnoreCase(key, kStrRefKeyPrefix)) {
      if (NoteStrRefSet(key, value) && firstToken.empty()) firstToken = key;
    } else if (common::StartsWithIgnoreCase(key, kReplaceKeyPrefix)) {
      CheckReplacementTable(key, value);
    } else {
      Take(kTLKListSection, key, TFindingCode::UnknownKey);
    }
  }
  // Either of the two files is enough; only when both are absent, and at least one token was to be
  // set, is there something to tell.
  if (!firstToken.empty() && !InDataFolder("append.tlk") && !InDataFolder("appendf.tlk")) {
    Add(kError, kTLKListSection, firstToken,
        "the data folder holds neither append.tlk nor appendf.tlk: the tokens are left unset");
  }
}

// Returns true only for a key that really sets a token. The chain of Take calls stops at the first
// match, so one key yields one of these findings at most.
bool TInstructionCheck::NoteStrRefSet(const std::string& key, const std::string& value) {
  if (Take(kTLKListSection, key, TFindingCode::UnknownKey) || Take(kTLKListSection, key, TFindingCode::NoEntryIndex) ||
      Take(kTLKListSection, key, TFindingCode::NumberTooLarge)) {
    return false;
  }
  const std::optional<int32_t> number = Int32OfDigits(std::string_view(key).substr(kStrRefKeyPrefix.size()));
  if (!number || !Int32OfDigits(value)) return false; // cannot be: the model tells it
  // When two keys give the same number, the first stays as the one CheckStrRefTokens names if the
  // token is unused.
  strRefSets_.try_emplace(static_cast<uint32_t>(*number), key);
  return true;
}

void TInstructionCheck::CheckReplacementTable(const std::string& key, const std::string& table) {
  if (Take(kTLKListSection, key, TFindingCode::NoPlainFileName)) return;
  // The file is asked for before the section, so an entry that lacks both gets both findings.
  const bool present = NeedDataFile(table, kTLKListSection, key, kError, ": no entry is replaced from it");
  if (TakeMissingSection(table, kTLKListSection, key)) return;
  // Without a readable table there is no count: the comparison below is then left out, but the
  // model's findings about the lines are still taken.
  const std::optional<uint32_t> entries = present ? ReplacementEntryCount(table, key) : std::nullopt;
  for (const std::string& line : UniqueKeys(table)) {
    const std::string index = ini_.ReadString(table, line);
    if (Take(table, line, TFindingCode::SkippedLine)) continue;
    // Entries count from 0, so with 250 entries index 249 passes and 250 is told. An index that
    // does not convert is given the value of *entries and so ends in the same finding.
    if (entries && common::DigitsToUInt32(index).value_or(*entries) >= *entries) {
      Add(kError, table, line,
          "entry " + index + " is beyond the " + std::to_string(*entries) + " entries of the data folder's " + table +
              ": the line is skipped");
    }
  }
}

std::optional<uint32_t> TInstructionCheck::ReplacementEntryCount(const std::string& table, std::string_view listKey) {
  try {
    // A table that cannot be loaded raises an exception, which becomes a finding at the list's
    // key, because the check has to go on.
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
    if (Take(kGFFListSection, listed.key, TFindingCode::NoPlainFileName)) continue;
    if (TakeMissingSection(section, kGFFListSection, listed.key)) return;
    CheckPlacement(section, listed, kGFFListSection, false);
    for (const IniFile::KeyValue& entry : ini_.Entries(section)) CheckFieldPath(section, entry);
    if (extended_) CheckFieldSections(section);
  }
}

void TInstructionCheck::CheckFieldPath(const std::string& section, const IniFile::KeyValue& entry) {
  // In the extended form these keys are no field paths: CheckPlacement and CheckFieldSections look
  // after them. Otherwise they are treated like the other lines of the section.
  if (extended_ && (IsPlacementKey(entry.key) || IsAddFieldKey(entry.key))) return;
  // A skipped line returns before NoteValue, so a token in it does not count as used. An empty
  // value is only told and does not end the check.
  if (Take(section, entry.key, TFindingCode::SkippedLine)) return;
  Take(section, entry.key, TFindingCode::EmptyValue);
  NoteValue(entry.value, section, entry.key, TResolves::Both);
}

void TInstructionCheck::CheckPlacement(const std::string& section, const IniFile::KeyValue& listed,
                                       std::string_view list, bool replaceByList) {
  if (!extended_) return;
  for (const std::string& key : UniqueKeys(section)) {
    if (IsPlacementKey(key)) Take(section, key, TFindingCode::UnknownKey);
  }
  // WrittenKey supplies the key as the section spells it, which Take needs for its exact
  // comparison.
  Take(section, WrittenKey(section, kDestinationKey), TFindingCode::BadDestination);
  const std::string fileName = ini_.ReadString(section, kFilenameKey);
  Take(section, WrittenKey(section, kFilenameKey), TFindingCode::NoPlainFileName);
  // Without a file name key, the section's own name is the name of the file to look for.
  const std::string copy = fileName.empty() ? section : fileName;
  // The finding goes where the replacement was asked for: at the list's key when the list demands
  // it, otherwise at the section's replace key. When neither asks, a missing copy is not told.
  if (replaceByList) {
    NeedDataFile(copy, list, listed.key, kError, ": the mod's copy cannot replace the file");
  } else if (ini_.ReadBool(section, kReplaceFileKey, false)) {
    NeedDataFile(copy, section, WrittenKey(section, kReplaceFileKey), kError,
                 ": the mod's copy cannot replace the file");
  }
}

void TInstructionCheck::CheckFieldSections(const std::string& fileSection) {
  // fieldsDone_ starts afresh for each file section, while checkedFields_ is kept. A field section
  // shared by two files is therefore visited for both, but its contents are checked once.
  fieldsDone_.clear();
  WalkFieldSections(ini_, fileSection, AddFieldLinksOf(ini_, fileSection), *this);
}

void TInstructionCheck::Missing(const TFieldLink& link) { TakeMissingSection(link.section, link.by, link.key); }

void TInstructionCheck::Loop(const TFieldLink& link, const std::string&) {
  Take(link.by, link.key, TFindingCode::NestsItself);
}

bool TInstructionCheck::Enter(const TFieldLink& link, const TFieldSection& field, const TFieldSection*) {
  // The name is lowered because section names that differ only in letter case count as the same
  // section here.
  if (checkedFields_.insert(Lower(link.section)).second) CheckFieldSection(field);
  // Stands outside the once-only check above: whether a field is misplaced depends on where it is
  // linked from, so each visit may take another finding. The label is tried first and the type
  // only if the label has none.
  if (!Take(field.name, WrittenKey(field.name, kLabelKey), TFindingCode::MisplacedField))
    Take(field.name, WrittenKey(field.name, kFieldTypeKey), TFindingCode::MisplacedField);
  if (fieldsDone_.count(Lower(link.section)) > 0) return false;
  // A section without a known type answers true, so its nested sections are still looked at; a
  // known type answers true only if it can hold fields.
  return !field.type || HoldsFields(*field.type);
}

// The model tells what is wrong with a field section's keys, type, label and value; the check notes
// the token its value uses.
void TInstructionCheck::CheckFieldSection(const TFieldSection& field) {
  const std::string& section = field.name;
  for (const std::string& key : UniqueKeys(section)) {
    if (!Take(section, key, TFindingCode::UnknownKey)) Take(section, key, TFindingCode::NoLanguage);
  }
  // Without a type it is not known which key holds the value, so no token is noted and the checks
  // below are left out.
  if (Take(section, WrittenKey(section, kFieldTypeKey), TFindingCode::NoFieldType) || !field.type) return;
  Take(section, WrittenKey(section, kLabelKey), TFindingCode::FieldNotAdded);
  if (const std::optional<std::string> value = field.WrittenValue()) {
    // The type decides which key carries the value, and both the token use and the finding belong
    // at that key.
    const std::string key = WrittenKey(section, TFieldSection::ValueKey(*field.type));
    NoteValue(*value, section, key, TResolves::Both);
    Take(section, key, TFindingCode::FieldNotAdded);
  }
  if (!field.nested.empty()) Take(section, field.nested.front().key, TFindingCode::HoldsNoFields);
}

void TInstructionCheck::CheckCompileList() {
  for (const IniFile::KeyValue& listed : ini_.Entries(kCompileListSection)) {
    const std::string& name = listed.value;
    if (Take(kCompileListSection, listed.key, TFindingCode::NoPlainFileName)) continue;
    if (Take(kCompileListSection, listed.key, TFindingCode::NoScriptSource)) continue;
    // A script the data folder lacks is skipped with its section: what that section holds is not told.
    const bool present = NeedDataFile(name, kCompileListSection, listed.key, kError, ": it is not compiled");
    if (present) NoteScriptTokens(name, listed.key);
    // A script needs no section of its own, so its absence is no finding.
    if (!ini_.SectionExists(name)) continue;
    const TTake take = present ? TTake::Keep : TTake::Drop;
    for (const std::string& key : UniqueKeys(name)) {
      // The destination key is a known one here; its value is looked at once, after the loop.
      if (!common::EqualsIgnoreCase(key, kDestinationKey)) Take(name, key, TFindingCode::UnknownKey, take);
    }
    Take(name, WrittenKey(name, kDestinationKey), TFindingCode::BadDestination, take);
  }
}

void TInstructionCheck::NoteScriptTokens(const std::string& name, std::string_view listKey) {
  try {
    const std::string source = common::ReadWholeFile(common::ResolveChild(dataFolder_, name));
    for (const TScriptToken& token : FindScriptTokens(source)) {
      // Tokens found in a script are noted at the list's key, the nearest place in the instruction
      // file that a finding can point to.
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
    // The result is not used on purpose of the flow below: the entries are checked and their
    // tokens noted even when the file is absent.
    NeedDataFile(file, kHACKListSection, listed.key, kError, ": it is not patched");
    if (TakeMissingSection(file, kHACKListSection, listed.key)) continue;
    for (const IniFile::KeyValue& entry : ini_.Entries(file)) CheckOffset(file, entry);
  }
}

void TInstructionCheck::CheckOffset(const std::string& file, const IniFile::KeyValue& entry) {
  // This key is no offset, so its value must not reach NoteValue; only its position can be a
  // finding.
  if (common::EqualsIgnoreCase(entry.key, kHackReplaceFileKey)) {
    Take(file, entry.key, TFindingCode::MisplacedKey);
    return;
  }
  // An entry without a usable offset ends here, and a token in its value does not count as used.
  if (Take(file, entry.key, TFindingCode::NoOffset)) return;
  NoteValue(entry.value, file, entry.key, TResolves::Both);
  if (!Take(file, entry.key, TFindingCode::NumberTooLarge)) Take(file, entry.key, TFindingCode::NoNumber);
}

void TInstructionCheck::CheckInstallList() {
  // Concerns the list as a whole, hence the empty key, which InFileOrder places at the section
  // itself.
  Take(kInstallListSection, "", TFindingCode::NotInstallerMode);
  for (const IniFile::KeyValue& list : ini_.Entries(kInstallListSection)) {
    if (Take(kInstallListSection, list.key, TFindingCode::NoInstallFolder)) continue;
    // In this list the key, not the value, names the section that holds the files, so it is passed
    // both as the name and as the place.
    if (TakeMissingSection(list.key, kInstallListSection, list.key)) continue;
    for (const IniFile::KeyValue& entry : ini_.Entries(list.key)) CheckInstalledFile(list.key, entry);
  }
}

// The model tells whether the name makes a resource name in an archive; the check adds whether the
// data folder has the file.
void TInstructionCheck::CheckInstalledFile(const std::string& list, const IniFile::KeyValue& entry) {
  if (Take(list, entry.key, TFindingCode::NoPlainFileName)) return;
  // Only a warning, where a missing script or a missing file to patch is an error. The resource
  // name is still checked afterwards.
  NeedDataFile(entry.value, list, entry.key, kWarning, ": it is not installed");
  if (!Take(list, entry.key, TFindingCode::NoResourceName)) Take(list, entry.key, TFindingCode::LongResourceName);
}

// The model tells what is wrong with a sound set's entries and slots; the check adds the placement
// and notes the tokens the slots use.
void TInstructionCheck::CheckSSFList() {
  for (const IniFile::KeyValue& listed : ini_.Entries(kSSFListSection)) {
    const std::string& section = listed.value;
    if (Take(kSSFListSection, listed.key, TFindingCode::NoPlainFileName)) continue;
    if (TakeMissingSection(section, kSSFListSection, listed.key)) continue;
    // A list key with the replace prefix asks for replacement by itself, so the mod's copy is then
    // required whatever the section's replace key says.
    CheckPlacement(section, listed, kSSFListSection, common::StartsWithIgnoreCase(listed.key, kReplaceKeyPrefix));
    for (const IniFile::KeyValue& entry : ini_.Entries(section)) {
      // Placement keys were handled by CheckPlacement and name no sound slot. A key that names
      // none is left before its value can count as a token use.
      if (IsPlacementKey(entry.key) || Take(section, entry.key, TFindingCode::NoSoundSlot)) continue;
      NoteValue(entry.value, section, entry.key, TResolves::Both);
      Take(section, entry.key, TFindingCode::NoStrRef);
    }
  }
}

} // namespace kestrun::check
