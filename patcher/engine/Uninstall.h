#pragma once

#include "patcher/engine/InstallJournal.h"

#include <filesystem>

namespace kestrun {

// One uninstall, or recovery, of a mod as every front end carries it out: the program folder and the
// game folder held for its length, what a killed run left half-written in the program folder deleted,
// a journal an earlier version kept in the program folder taken over (its line first in the report,
// counted nowhere), then the undo of `options`. Raises EFolderInUse when another run works in either
// folder (before anything changes), and what UndoJournal raises.
TUndoReport UninstallMod(const std::filesystem::path& programFolder, const TJournalPlace& place,
                         const TUndoOptions& options);

} // namespace kestrun
