/*
 * Carries out the sound set list: each entry's file is located, its slots are set in memory and
 * the result is handed over for saving. The entries are announced to the resource store beforehand
 * and reported done one by one, which lets an archive shared by several entries stay held between
 * them. A bad name, section, file or slot value costs a log line and that item, while the rest
 * goes on.
 */
#include "common/Text.h"
#include "patcher/engine/ListWorkers.h"
#include "patcher/formats/USSFFile.h"

#include <optional>
#include <string>
#include <vector>

namespace kestrun {

void TSSFListWorker::Run() {
  const std::vector<TSoundSetTarget>& entries = parsed_.SoundSets;
  if (entries.empty()) return;
  WriteLog("Modifying sound set files...", llInstall);
  std::vector<std::string> sections;
  for (const TSoundSetTarget& entry : entries) sections.push_back(entry.Section);
  // One section per entry, skipped ones included, so that a position in the plan equals the index
  // given to EntryDone.
  placement_.PlanArchiveUses(sections);

  // Every entry, also one skipped, ends with EntryDone: the archives no later entry needs are written.
  for (size_t index = 0; index < entries.size(); resources_.EntryDone(index++)) {
    const TSoundSetTarget& entry = entries[index];
    currentFile_ = entry.Section;
    if (!CheckListFileName(entry.Section)) continue;
    if (!entry.SectionFound) {
      WriteLog("No instruction section found for file " + entry.Section + ", skipping...", llWarning);
      continue;
    }
    TListFileTarget target = placement_.ListFileTargetOf(entry.Section);
    // A "Replace" key puts the mod's copy in place first, as "!ReplaceFile=1" does.
    if (entry.ReplaceByList) target.replace = true;
    const std::optional<TLocatedFile> located = placement_.LocateListFile(target);
    if (!located) continue;
    // Up to here log lines go by the section name; from here they go by the file the target names,
    // which may differ.
    currentFile_ = target.fileName;
    PatchSoundSet(*located, entry);
  }
  // A failed archive write from an earlier EntryDone is raised here, after all entries had their
  // turn.
  resources_.WriteHeldArchives();
}

void TSSFListWorker::PatchSoundSet(const TLocatedFile& located, const TSoundSetTarget& entry) {
  const std::string& section = entry.Section;
  const std::string name = placement_.LocatedFileName(located);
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
  for (const auto& [slotName, value] : entry.Slots) {
    const std::optional<size_t> slot = SSFSlotOfName(slotName);
    if (!slot) {
      WriteLog("Unknown sound slot \"" + slotName + "\" in section [" + section + "], skipping...", llWarning);
      continue;
    }
    // Tokens are resolved before the number check; the warning below quotes the value as written,
    // the debug line the resolved one.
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
  // Also reached with 0 changes, when no slot was listed or all were skipped.
  placement_.SaveListFile(located, changes, [&soundSet] { return soundSet.SaveToBytes(); }, {"sound set", "slots"});
}

} // namespace kestrun
