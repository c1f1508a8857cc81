/*
 * Decides from an instruction file's own sections and keys whether it is in the extended form, and
 * keeps no state between calls. IsExtendedForm joins independent probes with a logical or, so the
 * first hit settles the answer and later probes are not run. The predicates on keys and
 * destinations hold the matching rules, two of which the probes use themselves.
 */
#include "patcher/engine/InstructionForm.h"

#include "common/Text.h"

#include <algorithm>
#include <string_view>

namespace kestrun {

namespace {

bool AnyKey(const common::IniFile& instructions, std::string_view section, auto&& matches) {
  const std::vector<std::string> keys = instructions.Keys(section);
  return std::any_of(keys.begin(), keys.end(), matches);
}

bool UsesExtendedSettings(const common::IniFile& instructions) {
  return AnyKey(instructions, "Settings", [](const std::string& key) {
    return common::EqualsIgnoreCase(key, "LookupGameFolder") || common::EqualsIgnoreCase(key, "LookupGameNumber") ||
           common::EqualsIgnoreCase(key, "SaveProcessedScripts");
  });
}

bool UsesExtendedGffKeys(const common::IniFile& instructions) {
  for (const common::IniFile::KeyValue& file : instructions.Entries("GFFList")) {
    // An entry without a value names no section whose keys could be looked at.
    if (file.value.empty()) continue;
    const bool extended = AnyKey(instructions, file.value, [](const std::string& key) {
      return common::EqualsIgnoreCase(key, "!Destination") || common::EqualsIgnoreCase(key, "!Filename") ||
             common::EqualsIgnoreCase(key, "!ReplaceFile") || IsAddFieldKey(key);
    });
    if (extended) return true;
  }
  return false;
}

bool InstallsIntoArchives(const common::IniFile& instructions) {
  const std::vector<common::IniFile::KeyValue> lists = instructions.Entries("InstallList");
  return std::any_of(lists.begin(), lists.end(),
                     [](const common::IniFile::KeyValue& list) { return NamesArchive(list.value); });
}

// The result is a view into the caller's text; a path of separators alone becomes empty.
std::string_view WithoutTrailingSeparators(std::string_view path) {
  while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
  return path;
}

} // namespace

bool NamesArchive(std::string_view destination) {
  destination = WithoutTrailingSeparators(destination);
  for (std::string_view ending : {".mod", ".erf", ".sav"}) {
    // Strictly longer, so a bare ".mod" names no archive and the offset below cannot wrap.
    // "Modules\a.MOD\" loses its last separator, and its 13 characters are compared from offset 9:
    // ".MOD" matches.
    if (destination.size() > ending.size() &&
        common::EqualsIgnoreCase(destination.substr(destination.size() - ending.size()), ending)) {
      return true;
    }
  }
  return false;
}

// The empty test must come first: front() on an empty view is undefined.
bool IsPlacementKey(std::string_view key) { return !key.empty() && key.front() == '!'; }

// A prefix match: "AddField0" counts, and so does "addfield" without a number.
bool IsAddFieldKey(std::string_view key) { return common::StartsWithIgnoreCase(key, "AddField"); }

// An empty destination, or one of separators alone, counts as the override folder; "override\sub"
// does not.
bool NamesOverride(std::string_view destination) {
  destination = WithoutTrailingSeparators(destination);
  return destination.empty() || common::EqualsIgnoreCase(destination, "override");
}

bool IsExtendedForm(const common::IniFile& instructions) {
  return UsesExtendedSettings(instructions) || instructions.SectionExists("CompileList") ||
         instructions.SectionExists("SSFList") ||
         AnyKey(instructions, "TLKList",
                [](const std::string& key) { return common::StartsWithIgnoreCase(key, "Replace"); }) ||
         UsesExtendedGffKeys(instructions) || InstallsIntoArchives(instructions);
}

} // namespace kestrun
