#pragma once

#include "common/cli/CommandLineConventions.h"
#include "remover/cli/ScriptedUi.h"

#include <ostream>
#include <string>
#include <vector>

namespace unweave {

struct TRemoveOptions {
  std::string ProgramFolder; // holds "uninstall" and "backup"
  std::string WinePrefix;    // empty: $WINEPREFIX, else ~/.wine
  // The Steam client's folders whose libraries are looked in when the registry names no game folder; none
  // given: this user's (common::TSteamLibraries::DefaultFolders).
  std::vector<std::string> SteamFolders;
  TScriptedAnswers Answers;
  common::TOutputChoice Output; // --log-format, --color and --quiet
  bool OutputIsTerminal = false;
};

// `unweave-cli remove`: loads the instruction file and runs the removal exactly as the window's remove button,
// answering from the options. With a game folder in the answers neither the registry nor the Steam libraries are
// read, so the folder picker is asked and that folder is the one used. Prints every question, notice and answer,
// the folder used and a closing summary (as text or JSON lines), names the answers no question took, and tells
// why a removal ended without a report on `err` as well. Returns the exit status (ExitStatus.h).
int RemoveCommand(const TRemoveOptions& options, std::ostream& out, std::ostream& err);

} // namespace unweave
