/*
 * Feeds arbitrary bytes to the sound set reader and checks that what it accepts survives saving
 * and editing. Input refused with ESSFError ends the run quietly. Accepted input must save back to
 * the same bytes; then a copy of the loaded set is edited, saved, reloaded and restored. The
 * length check comes before the edit, which indexes the old StrRefs by game slot.
 */
#include "fuzz/targets/FuzzSupport.h"
#include "patcher/formats/USSFFile.h"

#include <vector>

namespace fuzz {

namespace {

constexpr std::string_view kTarget = "ssf";

kestrun::TSSFFile Reload(const std::string& saved) {
  kestrun::TSSFFile reloaded;
  try {
    reloaded.LoadFromBytes(saved);
  } catch (const kestrun::ESSFError& e) {
    // These bytes come from the writer itself, so a refusal is a failure here, unlike one of the
    // raw input.
    Fail(kTarget, std::string("the changed sound set does not load: ") + e.what());
  }
  return reloaded;
}

// Every slot the game reads, set by its name, reloads with its new StrRef and the other entries as
// they were; putting the old StrRefs back gives the loaded bytes again.
void CheckSetBySlotName(kestrun::TSSFFile soundSet, std::string_view original) {
  // The edit overwrites the set, so the comparison and the restore both work from these old
  // values.
  std::vector<uint32_t> before;
  for (size_t slot = 0; slot < soundSet.EntryCount(); ++slot) before.push_back(soundSet.StrRef(slot));
  for (size_t slot = 0; slot < kestrun::kSSFGameSlotCount; ++slot) {
    const std::optional<size_t> named = kestrun::SSFSlotOfName(kestrun::SSFSlotName(slot));
    Check(named == slot, kTarget, "slot " + std::to_string(slot) + " is not found by its name");
    // The complement differs from the old value in every bit, so each edit is a real change: 5
    // becomes 0xFFFFFFFA.
    soundSet.SetStrRef(*named, ~before[slot]);
  }
  const kestrun::TSSFFile reloaded = Reload(soundSet.SaveToBytes());
  Check(reloaded.EntryCount() == before.size(), kTarget, "the entry count differs after a change");
  for (size_t slot = 0; slot < before.size(); ++slot) {
    const uint32_t expected = slot < kestrun::kSSFGameSlotCount ? ~before[slot] : before[slot];
    Check(reloaded.StrRef(slot) == expected, kTarget, "slot " + std::to_string(slot) + " differs after a change");
  }
  for (size_t slot = 0; slot < kestrun::kSSFGameSlotCount; ++slot) soundSet.SetStrRef(slot, before[slot]);
  Check(soundSet.SaveToBytes() == original, kTarget, "putting the StrRefs back does not give the loaded bytes");
}

} // namespace

int FuzzSsf(const uint8_t* data, size_t size) {
  const std::string_view bytes = AsBytes(data, size);
  kestrun::TSSFFile loaded;
  try {
    loaded.LoadFromBytes(bytes);
  } catch (const kestrun::ESSFError&) {
    return 0;
  }
  Check(loaded.EntryCount() >= kestrun::kSSFGameSlotCount, kTarget, "a table shorter than the game's slots loads");
  Check(loaded.SaveToBytes() == bytes, kTarget, "saving an unchanged sound set gives other bytes");
  CheckSetBySlotName(loaded, bytes);
  return 0;
}

} // namespace fuzz
