/*
 * Compares two sound sets and reports the slots whose StrRef differs. Each byte block is loaded
 * into its own TSSFFile, slots are paired by index, and the changes come out in slot order.
 */
#include "patcher/formats/SsfChanges.h"

#include "patcher/formats/USSFFile.h"

#include <algorithm>
#include <optional>
#include <string>

namespace kestrun {

namespace {

std::string SlotText(uint32_t strRef) { return strRef == kSSFNoStrRef ? "none" : std::to_string(strRef); }

} // namespace

std::vector<TChange> SoundSetChanges(std::string_view before, std::string_view after) {
  TSSFFile old;
  old.LoadFromBytes(before);
  TSSFFile now;
  now.LoadFromBytes(after);
  std::vector<TChange> changes;
  for (size_t slot = 0; slot < std::max(old.EntryCount(), now.EntryCount()); ++slot) {
    // An empty optional means the file lacks the slot, unlike a slot holding kSSFNoStrRef: slot 30
    // of 40, compared with a file of 28, is Added even when its text is "none".
    const std::optional<uint32_t> was = slot < old.EntryCount() ? std::optional(old.StrRef(slot)) : std::nullopt;
    const std::optional<uint32_t> is = slot < now.EntryCount() ? std::optional(now.StrRef(slot)) : std::nullopt;
    if (was == is) continue;
    const TChangeKind kind = !was ? TChangeKind::Added : !is ? TChangeKind::Removed : TChangeKind::Changed;
    changes.push_back(ValueChange(kind, SSFSlotName(slot), was ? std::optional(SlotText(*was)) : std::nullopt,
                                  is ? std::optional(SlotText(*is)) : std::nullopt));
  }
  return changes;
}

} // namespace kestrun
