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
  return offsets.size() >= 2 && common::EqualsIgnoreCase(offsets.front().key, kHackReplaceFileKey) &&
         instructions.ReadBool(file, offsets.front().key, false);
}

TTalkTableList ParseTalkTables(const common::IniFile& instructions) {
  TTalkTableList list;
  for (const TEntry& listed : instructions.Entries(kTLKListSection)) {
    if (common::StartsWithIgnoreCase(listed.key, kReplaceKeyPrefix)) {
      list.Replacements.push_back({listed.key, listed.value, instructions.Entries(listed.value)});
    }
    if (listed.value.empty() || !common::StartsWithIgnoreCase(listed.key, kStrRefKeyPrefix)) continue;
    const std::string number = listed.key.substr(kStrRefKeyPrefix.size());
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
    scripts.push_back({listed.key, listed.value, common::StartsWithIgnoreCase(listed.key, kReplaceKeyPrefix),
                       instructions.ReadString(listed.value, kDestinationKey)});
  }
  return scripts;
}

} // namespace

TInstructions Parse(const common::IniFile& instructions) {
  TInstructions parsed;
  parsed.Settings = ReadSettings(instructions);
  parsed.ExtendedForm = IsExtendedForm(instructions);
  parsed.TalkTables = ParseTalkTables(instructions);
  parsed.InstallFolders = ParseInstallFolders(instructions);
  parsed.Scripts = ParseScripts(instructions);
  for (const TEntry& listed : instructions.Entries(k2DAListSection)) {
    parsed.Tables.push_back({listed.key, listed.value, instructions.Entries(listed.value)});
  }
  for (const TEntry& listed : instructions.Entries(kHACKListSection)) {
    std::vector<TEntry> offsets = instructions.Entries(listed.value);
    const bool replace = ReplacesFile(instructions, listed.value, offsets);
    parsed.HackFiles.push_back({listed.key, listed.value, std::move(offsets), replace});
  }
  for (const TEntry& listed : instructions.Entries(kSSFListSection)) {
    std::vector<TEntry> slots = instructions.Entries(listed.value);
    const bool found = !slots.empty();
    std::erase_if(slots, [](const TEntry& slot) { return IsPlacementKey(slot.key); });
    parsed.SoundSets.push_back({listed.key, listed.value, common::StartsWithIgnoreCase(listed.key, kReplaceKeyPrefix),
                                found, std::move(slots)});
  }
  return parsed;
}

} // namespace kestrun
