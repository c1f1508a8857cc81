#include "patcher/engine/UKestrun.h"

namespace kestrun {

// [GFFList]: each listed GFF file located, its fields set, backed up and saved.
// Not built yet: this step does nothing, so a run goes on with the next list. File names taken
// from the list must pass CheckListFileName before they reach the locator.
void TKestrun::ProcessGFFList() {}

} // namespace kestrun
