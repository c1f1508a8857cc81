#pragma once

#include "patcher/formats/ContentChange.h"
#include "patcher/formats/UTLKFile.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrun {

// An entry's fields besides its text, by name, as the dump shows them: flags, sound, volume, pitch,
// length.
std::vector<std::pair<std::string, std::string>> TlkEntryFields(const TTLKString& entry);

// The entries a talk table whose bytes were `before` and are `after` adds ("StrRef 2" and its text),
// removes, or changes (its text as before and after, its other fields as parts). Raises EHell for a
// table it cannot read.
std::vector<TChange> TalkTableChanges(std::string_view before, std::string_view after);

} // namespace kestrun
