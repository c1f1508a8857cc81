#pragma once

#include "patcher/formats/ContentChange.h"
#include "patcher/formats/UERFFile.h"

#include <functional>
#include <string_view>
#include <vector>

namespace kestrun {

// A resource that differs between two forms of one archive: only `after` holds it (added), only
// `before` (removed), or both with other bytes. The pointers are into the two archives.
struct TResourceDifference {
  const TERFResource* before = nullptr;
  const TERFResource* after = nullptr;
};

// The resources that differ between two forms of one archive, matched by ResRef (any letter case)
// and type: those `after` adds or holds with other bytes, in its order, then those only `before`
// holds, in its order.
std::vector<TResourceDifference> DifferingResources(const TERFFile& before, const TERFFile& after);

// What changed inside a resource both forms hold, from its bytes before and after.
using TResourcePartChanges = std::function<std::vector<TChange>(std::string_view before, std::string_view after)>;

// The resources an archive whose bytes were `before` and are `after` adds, changes (with the parts
// `partChanges` gives) or removes, as DifferingResources orders them, each named as a file
// ("keeper.utc"). Raises EERFError for an archive it cannot read, and what `partChanges` raises.
std::vector<TChange> ArchiveChanges(std::string_view before, std::string_view after,
                                    const TResourcePartChanges& partChanges);

} // namespace kestrun
