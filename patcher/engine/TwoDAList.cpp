#include "patcher/engine/UKestrun.h"

namespace kestrun {

// [2DAList]: each listed 2DA table located, its modifiers applied, backed up and saved.
// Not built yet: this step does nothing, so a run goes on with the next list. File names taken
// from the list must pass CheckListFileName before they reach the locator.
void TKestrun::Process2DAList() {}

} // namespace kestrun
