#pragma once

#include "patcher/app/ChangeSummary.h"
#include "patcher/app/StartAction.h"

namespace kestrun {

// The name a dry run's scratch folder begins with (common::ScratchFolder).
inline constexpr const char* kDryRunScratchPrefix = "kestrun-dry-run-";

// How a dry run went: the run as the start button tells it (SavedLog stays empty: no log is kept)
// and every change it would have made.
struct TDryRunResult {
  TStartResult run;
  TChangeSummary changes;
};

// The start button's whole run (the same question, dialogs and log lines, through `ui`) against the
// real game folder, without changing anything in it, in the program folder or in the data folder.
// The run works in a scratch folder on copy-on-touch mirrors of the program folder and of every
// folder a dialog answers with (the game folder, the folders of picked files): what it reads comes
// from the real folders, what it writes (files, archives, backups, its log) stays in the scratch
// folder, which is deleted afterwards. Messages and log lines name the real folders' paths. The
// changes compare each mirror with its real folder; those in the program folder (backups, the log)
// are left out, as is the game folder's install record. Every write of the run must land inside the
// scratch folder: any other raises common::EInOutError inside the run (an unlisted failure), so even a
// failure, a cancelled run or a reinstall's uninstall leaves the real folders as they were.
TDryRunResult DryRunClick(const TStartAction& action, TStartActionUi& ui);

} // namespace kestrun
