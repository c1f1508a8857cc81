#include "patcher/engine/UKestrun.h"

namespace kestrun {

// [InstallList]: the mod's plain files copied into game folders (installer mode only).
// Not built yet: this step does nothing, so a run goes on with the next list. File names taken
// from the list must pass CheckListFileName before they reach the locator.
void TKestrun::ProcessInstallList() {}

} // namespace kestrun
