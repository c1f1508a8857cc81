#pragma once

// What changed inside a file, whatever its format: each format's comparison (TlkChanges.h,
// GffChanges.h, SsfChanges.h, ErfChanges.h, patcher/twoda/TwoDAChanges.h) gives its changes as these.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrun {

enum class TChangeKind { Added, Changed, Removed };

// One thing a run adds, changes or removes inside a file: a 2DA row or column and its cells, a GFF
// field, a talk-table entry and its fields, a sound-set slot, a resource of an archive and what
// changed inside it. Values are texts as the dump shows them (common::DisplayText).
struct TChange {
  TChangeKind kind = TChangeKind::Changed;
  // "row 5", "column rarity", "cost", "ItemList\1\InventoryRes", "StrRef 10", "Selected 2",
  // "tide_keeper.utc".
  std::string subject;
  // The value before and after; nothing where there was none or is none (an added row, a removed
  // resource), or where the parts say it.
  std::optional<std::string> before;
  std::optional<std::string> after;
  std::vector<TChange> parts;

  bool operator==(const TChange&) const = default;
};

// A change without parts.
TChange ValueChange(TChangeKind kind, std::string subject, std::optional<std::string> before,
                    std::optional<std::string> after);

// The runs of bytes that differ between two files of one size, in hexadecimal, when there are few
// (the numbers a binary patch writes into a script); none when the sizes differ or the runs are too
// many to follow, which says the file was replaced.
std::vector<TChange> ByteChanges(std::string_view before, std::string_view after);

} // namespace kestrun
