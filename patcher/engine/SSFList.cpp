#include "common/Text.h"
#include "patcher/instructions/InstructionForm.h"
#include "patcher/instructions/InstructionKeys.h"
#include "patcher/engine/UKestrun.h"
#include "patcher/formats/USSFFile.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace kestrun {

void TKestrun::ProcessSSFList() {
  const std::vector<common::IniFile::KeyValue> entries = instructions_->Entries(kSSFListSection);
  if (entries.empty()) return;
  WriteLog("Modifying sound set files...", llInstall);
  std::vector<std::string> sections;
  for (const auto& entry : entries) sections.push_back(entry.value);
  PlanArchiveUses(sections);

  // Every entry, also one skipped, ends with EntryDone: the archives no later entry needs are written.
  for (size_t index = 0; index < entries.size(); resources_.EntryDone(index++)) {
    const auto& [key, section] = entries[index];
    currentFile_ = section;
    if (!CheckListFileName(section)) continue;
    std::vector<std::string> slots = instructions_->Keys(section);
    if (slots.empty()) {
      WriteLog("No instruction section found for file " + section + ", skipping...", llWarning);
      continue;
    }
    std::erase_if(slots, [](const std::string& slot) { return IsPlacementKey(slot); });
    TListFileTarget target = ListFileTargetOf(section);
    // A "Replace" key puts the mod's copy in place first, as "!ReplaceFile=1" does.
    if (common::StartsWithIgnoreCase(key, kReplaceKeyPrefix)) target.replace = true;
    const std::optional<TLocatedFile> located = LocateListFile(target);
    if (!located) continue;
    currentFile_ = target.fileName;
    PatchSoundSet(*located, slots, section);
  }
  resources_.WriteHeldArchives();
}

void TKestrun::PatchSoundSet(const TLocatedFile& located, const std::vector<std::string>& slots,
                             const std::string& section) {
  const std::string name = LocatedFileName(located);
  TSSFFile soundSet;
  try {
    soundSet.LoadFromBytes(located.bytes);
  } catch (const ESSFError& failure) {
    // A damaged sound set costs its own entry: it is left exactly as it is.
    WriteLog(
        "Unable to read sound set " + name + ": " + failure.what() + failure.LogTag().value_or("") + ", skipping...",
        llError);
    return;
  }
  WriteLog("Modifying sound set " + name + "...", llInstall);

  int32_t changes = 0;
  for (const std::string& slotName : slots) {
    const std::optional<size_t> slot = SSFSlotOfName(slotName);
    if (!slot) {
      WriteLog("Unknown sound slot \"" + slotName + "\" in section [" + section + "], skipping...", llWarning);
      continue;
    }
    const std::string value = instructions_->ReadString(section, slotName);
    const std::string resolved = ResolveValue(value);
    const std::optional<uint32_t> strRef = common::DigitsToUInt32(resolved);
    if (!strRef) {
      WriteLog("Invalid value \"" + value + "\" for sound slot \"" + slotName + "\" in section [" + section +
                   "], a StrRef is expected. Skipping...",
               llWarning);
      continue;
    }
    soundSet.SetStrRef(*slot, *strRef);
    WriteLog("Set sound slot \"" + slotName + "\" to StrRef " + resolved + " in " + name + ".", llDebug);
    ++changes;
  }
  SaveListFile(located, changes, [&soundSet] { return soundSet.SaveToBytes(); }, {"sound set", "slots"});
}

} // namespace kestrun
