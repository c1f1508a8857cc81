#pragma once

#include "patcher/formats/ContentChange.h"

#include <string_view>
#include <vector>

namespace kestrun {

// The value fields a GFF whose bytes were `before` and are `after` adds, changes (its value or its
// type) or removes, each named by the path the dump gives it, a path that comes again numbered after
// its first (" (2)"); values as the dump shows them. Raises EGFFError for a file it cannot read.
std::vector<TChange> GffChanges(std::string_view before, std::string_view after);

} // namespace kestrun
