#pragma once

#include "remover/cli/ScriptedUi.h"

#include <ostream>
#include <string>

namespace unweave {

struct TRemoveOptions {
  std::string ProgramFolder; // holds "uninstall" and "backup"
  std::string WinePrefix;    // empty: $WINEPREFIX, else ~/.wine
  TScriptedAnswers Answers;
};

// `unweave-cli remove`: loads the instruction file and runs the removal exactly as the window's remove button,
// answering from the options. Returns the exit status (ExitStatus.h).
int RemoveCommand(const TRemoveOptions& options, std::ostream& out, std::ostream& err);

} // namespace unweave
