/*
 * Turns an instruction file into the TInstructions model. Parse settles the form early because it
 * decides how GFF and sound-set sections are read; the other lists are read the same way in both
 * forms. Most lists work alike: an entry's value names a section, and that section's entries are
 * copied in order. The install list differs in that its key names the section. ParsedFile keeps
 * the file and its model together under shared ownership.
 */
#include "patcher/instructions/Instructions.h"

#include "common/Text.h"
#include "patcher/instructions/InstructionForm.h"
#include "patcher/instructions/InstructionKeys.h"

#include <utility>

namespace kestrun {

namespace {

// A binary patch replaces the file with the mod's copy only for a "replacefile" that comes first and
// is followed by at least one more key.
bool ReplacesFile(const common::IniFile& instructions, const std::string& file, const std::vector<TEntry>& offsets) {
  // The size test comes first so that front() is not called on an empty list. "replacefile=1"
  // followed by "40=7" gives true; "replacefile=1" alone, or after "40=7", gives false.
  return offsets.size() >= 2 && common::EqualsIgnoreCase(offsets.front().key, kHackReplaceFileKey) &&
         instructions.ReadBool(file, offsets.front().key, false);
}

TTalkTableList ParseTalkTables(const common::IniFile& instructions) {
  TTalkTableList list;
  for (const TEntry& listed : instructions.Entries(kTLKListSection)) {
    if (common::StartsWithIgnoreCase(listed.key, kReplaceKeyPrefix)) {
      list.Replacements.push_back({listed.key, listed.value, instructions.Entries(listed.value)});
    }
    // A "Replace" key handled above also ends here, as it cannot begin with "StrRef" too.
    if (listed.value.empty() || !common::StartsWithIgnoreCase(listed.key, kStrRefKeyPrefix)) continue;
    const std::string number = listed.key.substr(kStrRefKeyPrefix.size());
    // Both sides must be digits: "StrRef12=5" gives number "12" and index "5", while
    // "StrRef12=abc" is dropped without an error.
    if (common::IsDigits(number) && common::IsDigits(listed.value)) {
      list.Tokens.push_back({listed.key, number, listed.value});
    }
  }
  return list;
}

std::vector<TInstallFolder> ParseInstallFolders(const common::IniFile& instructions) {
  std::vector<TInstallFolder> folders;
  for (const TEntry& listed : instructions.Entries(kInstallListSection)) {
    std::vector<TInstallFile> files;
    // The key names the section and the value is the destination: "folder0=Override" takes its
    // files from [folder0].
    for (const TEntry& file : instructions.Entries(listed.key)) {
      files.push_back({file.key, file.value, common::StartsWithIgnoreCase(file.key, kReplaceKeyPrefix)});
    }
    folders.push_back({listed.key, listed.value, std::move(files)});
  }
  return folders;
}

std::vector<TScriptEntry> ParseScripts(const common::IniFile& instructions) {
  std::vector<TScriptEntry> scripts;
  for (const TEntry& listed : instructions.Entries(kCompileListSection)) {
    // The destination is read without asking for the form, because a [CompileList] section by
    // itself makes the file extended.
    scripts.push_back({listed.key, listed.value, common::StartsWithIgnoreCase(listed.key, kReplaceKeyPrefix),
                       instructions.ReadString(listed.value, kDestinationKey)});
  }
  return scripts;
}

// The keys of a GFF file's or sound set's section that are not placement keys, in the order written.
std::vector<TEntry> WithoutPlacementKeys(std::vector<TEntry> entries) {
  std::erase_if(entries, [](const TEntry& entry) { return IsPlacementKey(entry.key); });
  return entries;
}

std::vector<TGffFileTarget> ParseGffFiles(const common::IniFile& instructions, bool extendedForm) {
  std::vector<TGffFileTarget> files;
  for (const TEntry& listed : instructions.Entries(kGFFListSection)) {
    std::vector<TEntry> fields = instructions.Entries(listed.value);
    // Taken before the placement keys are removed, so a section holding nothing but "!Filename"
    // counts as found although its field list ends up empty.
    const bool found = !fields.empty();
    // In the early form a key beginning with "!" stays in the list like any other key.
    if (extendedForm) fields = WithoutPlacementKeys(std::move(fields));
    files.push_back(
        {listed.key, listed.value, found, PlacementOf(instructions, listed.value, extendedForm), std::move(fields)});
  }
  return files;
}

std::vector<TSoundSetTarget> ParseSoundSets(const common::IniFile& instructions, bool extendedForm) {
  std::vector<TSoundSetTarget> soundSets;
  for (const TEntry& listed : instructions.Entries(kSSFListSection)) {
    std::vector<TEntry> slots = instructions.Entries(listed.value);
    const bool found = !slots.empty();
    // The "Replace" key of the list and "!ReplaceFile" in the section are kept as separate flags.
    // Placement keys are removed without a test of the form, since [SSFList] itself makes the file
    // extended.
    soundSets.push_back({listed.key, listed.value, common::StartsWithIgnoreCase(listed.key, kReplaceKeyPrefix), found,
                         PlacementOf(instructions, listed.value, extendedForm),
                         WithoutPlacementKeys(std::move(slots))});
  }
  return soundSets;
}

} // namespace

TFilePlacement PlacementOf(const common::IniFile& instructions, const std::string& section, bool extendedForm) {
  // This is the whole answer for the early form and the starting point for the extended one.
  TFilePlacement placement{section, "", false};
  if (!extendedForm) return placement;
  const std::string fileName = instructions.ReadString(section, kFilenameKey);
  // An empty "!Filename" must not wipe out the default: [a.uti] with "!Filename=b.uti" gives
  // b.uti, and with "!Filename=" it stays a.uti.
  if (!fileName.empty()) placement.FileName = fileName;
  placement.Destination = instructions.ReadString(section, kDestinationKey);
  placement.Replace = instructions.ReadBool(section, kReplaceFileKey, false);
  return placement;
}

TInstructionFile ParsedFile(common::IniFile instructions) {
  auto ini = std::make_shared<const common::IniFile>(std::move(instructions));
  // The parameter has been moved from by now, so the model must be parsed from the shared copy.
  auto model = std::make_shared<const TInstructions>(Parse(*ini));
  return {std::move(ini), std::move(model)};
}

TInstructions Parse(const common::IniFile& instructions) {
  TInstructions parsed;
  parsed.Settings = ReadSettings(instructions);
  parsed.ExtendedForm = IsExtendedForm(instructions);
  parsed.TalkTables = ParseTalkTables(instructions);
  parsed.InstallFolders = ParseInstallFolders(instructions);
  parsed.Scripts = ParseScripts(instructions);
  // Asks for the section, not for scripts, so a [CompileList] without entries still sets it.
  parsed.HasCompileList = instructions.SectionExists(kCompileListSection);
  for (const TEntry& listed : instructions.Entries(k2DAListSection)) {
    parsed.Tables.push_back({listed.key, listed.value, instructions.Entries(listed.value)});
  }
  parsed.GffFiles = ParseGffFiles(instructions, parsed.ExtendedForm);
  for (const TEntry& listed : instructions.Entries(kHACKListSection)) {
    std::vector<TEntry> offsets = instructions.Entries(listed.value);
    // Must be worked out before the next line moves the offsets away. A "replacefile" key stays
    // among them.
    const bool replace = ReplacesFile(instructions, listed.value, offsets);
    parsed.HackFiles.push_back({listed.key, listed.value, std::move(offsets), replace});
  }
  parsed.SoundSets = ParseSoundSets(instructions, parsed.ExtendedForm);
  parsed.Findings = FindingsOfFile(instructions);
  return parsed;
}

} // namespace kestrun
