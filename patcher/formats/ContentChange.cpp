/*
 * Builds change records and compares two byte strings of one size in a single walk, giving each
 * stretch of differing bytes one record with both sides in hexadecimal.
 */
#include "patcher/formats/ContentChange.h"

#include "common/DisplayText.h"

#include <utility>

namespace kestrun {

namespace {

// More runs of changed bytes than this say nothing a reader can follow: such a file was replaced.
constexpr size_t kMostByteRuns = 16;

} // namespace

TChange ValueChange(TChangeKind kind, std::string subject, std::optional<std::string> before,
                    std::optional<std::string> after) {
  return {kind, std::move(subject), std::move(before), std::move(after), {}};
}

std::vector<TChange> ByteChanges(std::string_view before, std::string_view after) {
  if (before.size() != after.size()) return {};
  std::vector<TChange> changes;
  for (size_t from = 0; from < before.size();) {
    if (before[from] == after[from]) {
      ++from;
      continue;
    }
    size_t end = from;
    while (end < before.size() && before[end] != after[end]) ++end;
    // Tested before a run is stored, so 16 runs are still reported and the seventeenth discards
    // the whole list instead of cutting it short.
    if (changes.size() == kMostByteRuns) return {};
    // Offsets count from 0 and `end` is one past the run: from 4 with end 7 reads "bytes 4-6".
    const std::string subject = end - from == 1 ? "byte " + std::to_string(from)
                                                : "bytes " + std::to_string(from) + "-" + std::to_string(end - 1);
    changes.push_back(ValueChange(TChangeKind::Changed, subject, common::HexText(before.substr(from, end - from)),
                                  common::HexText(after.substr(from, end - from))));
    from = end;
  }
  return changes;
}

} // namespace kestrun
