#pragma once

#include "patcher/formats/ContentChange.h"

#include <string_view>
#include <vector>

namespace kestrun {

// The columns a 2DA table whose bytes were `before` and are `after` removes or adds (with the cells
// of the rows both hold), then its rows: added (label and cells), removed, or changed (label and
// cells that differ, columns matched by label). Raises EDead for a table it cannot read.
std::vector<TChange> TwoDAChanges(std::string_view before, std::string_view after);

} // namespace kestrun
