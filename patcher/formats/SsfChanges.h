#pragma once

#include "patcher/formats/ContentChange.h"

#include <string_view>
#include <vector>

namespace kestrun {

// The slots of a sound set whose bytes were `before` and are `after` that hold another StrRef
// ("none" for an empty slot), named as the dump names them; a slot one of them lacks is added or
// removed. Raises ESSFError for a file it cannot read.
std::vector<TChange> SoundSetChanges(std::string_view before, std::string_view after);

} // namespace kestrun
