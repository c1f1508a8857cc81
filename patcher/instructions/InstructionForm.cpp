/*
 * Answers two questions about an instruction file: whether it is written in the extended form, and
 * which of its sections nothing uses. The first is a chain of independent tests where one match is
 * enough. The second collects every name the lists refer to in a TSectionUses, then reports the
 * sections whose names are not in it. The path and key helpers judge the text alone and open no
 * file.
 */
#include "patcher/instructions/InstructionForm.h"

#include "common/Text.h"
#include "patcher/instructions/InstructionKeys.h"

#include <algorithm>
#include <set>
#include <string_view>

namespace kestrun {

namespace {

bool AnyKey(const common::IniFile& instructions, std::string_view section, auto&& matches) {
  const std::vector<std::string> keys = instructions.Keys(section);
  return std::any_of(keys.begin(), keys.end(), matches);
}

// The presence of a key decides, not its value: "LookupGameFolder=0" makes the file extended too.
bool UsesExtendedSettings(const common::IniFile& instructions) {
  return AnyKey(instructions, kSettingsSection, [](const std::string& key) {
    return common::EqualsIgnoreCase(key, kLookupGameFolderSetting) ||
           common::EqualsIgnoreCase(key, kLookupGameNumberSetting) ||
           common::EqualsIgnoreCase(key, kSaveProcessedScriptsSetting);
  });
}

bool UsesExtendedGffKeys(const common::IniFile& instructions) {
  for (const common::IniFile::KeyValue& file : instructions.Entries(kGFFListSection)) {
    // The value is the name of the file's section, so an empty one leaves nothing to look up.
    if (file.value.empty()) continue;
    // The known placement keys are tested here, not every key beginning with "!": "!Note" alone
    // does not make a file extended.
    const bool extended = AnyKey(instructions, file.value,
                                 [](const std::string& key) { return IsKnownPlacementKey(key) || IsAddFieldKey(key); });
    if (extended) return true;
  }
  return false;
}

bool InstallsIntoArchives(const common::IniFile& instructions) {
  const std::vector<common::IniFile::KeyValue> lists = instructions.Entries(kInstallListSection);
  return std::any_of(lists.begin(), lists.end(),
                     [](const common::IniFile::KeyValue& list) { return NamesArchive(list.value); });
}

// The result is a view into the caller's characters, so it lives no longer than they do. A path
// made of separators alone becomes empty.
std::string_view WithoutTrailingSeparators(std::string_view path) {
  while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
  return path;
}

} // namespace

bool NamesArchive(std::string_view destination) {
  destination = WithoutTrailingSeparators(destination);
  for (std::string_view ending : {".mod", ".erf", ".sav"}) {
    // The strict comparison keeps the subtraction from wrapping and leaves out a bare ".mod". For
    // "modules\x.mod\" the separator goes first, leaving 13 characters, and the text from position
    // 9 is ".mod".
    if (destination.size() > ending.size() &&
        common::EqualsIgnoreCase(destination.substr(destination.size() - ending.size()), ending)) {
      return true;
    }
  }
  return false;
}

// Wider than IsKnownPlacementKey: any key beginning with "!" counts, so an unknown one is also
// kept out of the fields to change.
bool IsPlacementKey(std::string_view key) { return !key.empty() && key.front() == '!'; }

bool IsKnownPlacementKey(std::string_view key) {
  return std::any_of(std::begin(kPlacementKeys), std::end(kPlacementKeys),
                     [key](std::string_view known) { return common::EqualsIgnoreCase(key, known); });
}

bool NamesOverride(std::string_view destination) {
  destination = WithoutTrailingSeparators(destination);
  // Emptiness is tested after the separators are cut, so "\" means the override folder as well.
  // The whole path must match: "sub\override" does not.
  return destination.empty() || common::EqualsIgnoreCase(destination, "override");
}

bool IsExtendedForm(const common::IniFile& instructions) {
  return UsesExtendedSettings(instructions) || instructions.SectionExists(kCompileListSection) ||
         instructions.SectionExists(kSSFListSection) ||
         AnyKey(instructions, kTLKListSection,
                [](const std::string& key) { return common::StartsWithIgnoreCase(key, kReplaceKeyPrefix); }) ||
         UsesExtendedGffKeys(instructions) || InstallsIntoArchives(instructions);
}

namespace {

// Gathers section names in use, in lower case on both insertion and lookup so that letter case
// cannot hide a match. It is its own visitor for the field-section walk, and it keeps a reference
// to the instruction file, which must outlive it.
class TSectionUses : private TFieldVisitor {
public:
  explicit TSectionUses(const common::IniFile& instructions) : instructions_(instructions) {}

  void Use(std::string_view section) { used_.insert(common::ToLowerAscii(std::string(section))); }
  bool Used(const std::string& section) const { return used_.count(common::ToLowerAscii(section)) > 0; }

  // Every value of `section` names a section.
  void UseValuesOf(std::string_view section) {
    for (const common::IniFile::KeyValue& entry : instructions_.Entries(section)) Use(entry.value);
  }
  // The sections an "AddField" key names, and theirs in turn, whatever their field type; a section
  // met again is not followed.
  void UseAddedFieldsOf(const std::string& section) {
    WalkFieldSections(instructions_, section, AddFieldLinksOf(instructions_, section), *this);
  }

private:
  // Marking a name that has no section does no harm, since UnusedSections reports names taken from
  // SectionNames.
  void Missing(const TFieldLink& link) override { Use(link.section); }
  void Loop(const TFieldLink&, const std::string&) override {}
  bool Enter(const TFieldLink& link, const TFieldSection&, const TFieldSection*) override {
    // The test must come before the marking. The other way round, every section would look already
    // used and none would be followed.
    if (Used(link.section)) return false;
    Use(link.section);
    return true;
  }
  void Leave(const TFieldSection&) override {}

  const common::IniFile& instructions_;
  std::set<std::string> used_;
};

} // namespace

std::vector<std::string> UnusedSections(const common::IniFile& instructions) {
  TSectionUses uses(instructions);
  for (std::string_view list : kListSections) uses.Use(list);
  // The value of a "StrRef" key is an entry index, not a section name, so the "Replace" keys alone
  // count here.
  for (const common::IniFile::KeyValue& entry : instructions.Entries(kTLKListSection)) {
    if (common::StartsWithIgnoreCase(entry.key, kReplaceKeyPrefix)) uses.Use(entry.value);
  }
  for (std::string_view list : {k2DAListSection, kHACKListSection, kCompileListSection, kSSFListSection}) {
    uses.UseValuesOf(list);
  }
  // The install list names its file-list sections by its keys; the values are destinations.
  for (const std::string& folderList : instructions.Keys(kInstallListSection)) uses.Use(folderList);
  // A table's section names its modifier sections.
  for (const common::IniFile::KeyValue& table : instructions.Entries(k2DAListSection)) uses.UseValuesOf(table.value);
  for (const common::IniFile::KeyValue& file : instructions.Entries(kGFFListSection)) {
    // The walk marks the sections that links lead to, so the file's own section is marked here. If
    // [a.utc] has "AddField0=feat" and [feat] has "AddField0=sub", the two calls mark a.utc, feat
    // and sub.
    uses.Use(file.value);
    uses.UseAddedFieldsOf(file.value);
  }
  std::vector<std::string> unused;
  for (const std::string& section : instructions.SectionNames()) {
    if (!uses.Used(section)) unused.push_back(section);
  }
  return unused;
}

} // namespace kestrun
