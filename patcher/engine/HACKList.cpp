#include "patcher/engine/UKestrun.h"

namespace kestrun {

// [HACKList]: 32-bit values written at byte offsets of the listed files.
// Not built yet: this step does nothing, so a run goes on with the next list. File names taken
// from the list must pass CheckListFileName before they reach the locator.
void TKestrun::ProcessHACKList() {}

} // namespace kestrun
