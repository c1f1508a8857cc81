/*
 * Compares two forms of an archive by looking up each resource of one in a keyed map of the other,
 * then turns the differences into change records. ArchiveChanges loads both forms from bytes,
 * takes the list from DifferingResources and asks the caller's function for the parts of resources
 * present in both.
 */
#include "patcher/formats/ErfChanges.h"

#include "common/Text.h"

#include <map>
#include <string>
#include <utility>

namespace kestrun {

namespace {

// A resource's key: its ResRef in lower case (archives compare them without regard to case) and type.
using TResourceKey = std::pair<std::string, uint16_t>;

TResourceKey KeyOf(const TERFResource& resource) { return {common::ToLowerAscii(resource.ResRef()), resource.type}; }

std::map<TResourceKey, const TERFResource*> ResourcesByKey(const TERFFile& archive) {
  std::map<TResourceKey, const TERFResource*> byKey;
  // emplace keeps the first resource when several share a key, so later duplicates are not what
  // the other archive is compared with. The pointers hold only while the archive lives unchanged.
  for (const TERFResource& resource : archive.Resources()) byKey.emplace(KeyOf(resource), &resource);
  return byKey;
}

} // namespace

std::vector<TResourceDifference> DifferingResources(const TERFFile& before, const TERFFile& after) {
  const auto old = ResourcesByKey(before);
  const auto now = ResourcesByKey(after);
  std::vector<TResourceDifference> differences;
  for (const TERFResource& resource : after.Resources()) {
    const auto was = old.find(KeyOf(resource));
    if (was == old.end()) {
      differences.push_back({.before = nullptr, .after = &resource});
    } else if (was->second->data != resource.data) {
      differences.push_back({.before = was->second, .after = &resource});
    }
  }
  for (const TERFResource& resource : before.Resources()) {
    // Only the key is tested here; resources in both forms were compared by content in the loop
    // above.
    if (now.count(KeyOf(resource)) == 0) differences.push_back({.before = &resource, .after = nullptr});
  }
  return differences;
}

std::vector<TChange> ArchiveChanges(std::string_view before, std::string_view after,
                                    const TResourcePartChanges& partChanges) {
  TERFFile old;
  old.LoadFromBytes(before);
  TERFFile now;
  now.LoadFromBytes(after);
  std::vector<TChange> changes;
  // The differences point into `old` and `now`, which outlive this loop.
  for (const TResourceDifference& difference : DifferingResources(old, now)) {
    if (difference.before == nullptr) {
      changes.push_back(ValueChange(TChangeKind::Added, ResourceFileName(*difference.after), {}, {}));
    } else if (difference.after == nullptr) {
      changes.push_back(ValueChange(TChangeKind::Removed, ResourceFileName(*difference.before), {}, {}));
    } else {
      // The name comes from the later form, so a ResRef whose letter case changed shows its new
      // spelling.
      TChange changed = ValueChange(TChangeKind::Changed, ResourceFileName(*difference.after), {}, {});
      changed.parts = partChanges(difference.before->data, difference.after->data);
      changes.push_back(std::move(changed));
    }
  }
  return changes;
}

} // namespace kestrun
