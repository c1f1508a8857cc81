/*
 * Settles which game the removal works on and where its folder is, leaving data_.Game and
 * gamePath_ set when SelectGame returns true. The number is fixed first, because the registry and
 * Steam lookups both need it. The sources are then tried in turn, registry, Steam, the user's own
 * choice, and the first usable folder ends the search. Each false return follows a message box and
 * leaves gamePath_ unassigned.
 */
#include "remover/app/RemovalRun.h"

#include "common/Errors.h"
#include "common/FileHelpers.h"
#include "common/GameLookup.h"
#include "common/HostPath.h"
#include "remover/app/Common.h"
#include "remover/app/RemoverUi.h"

namespace unweave {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTalkTableSignature = "TLK V3.0";

bool HasTalkTableSignature(const fs::path& path) {
  try {
    // Only the first eight bytes are read, so the size of the table does not matter.
    return common::ReadFileHead(path, kTalkTableSignature.size()) == kTalkTableSignature;
  } catch (const common::ERunTimeError&) {
    return false; // no talk table to read is no talk table
  }
}

} // namespace

bool TRemovalRun::SelectGame() {
  // Without GameSelect no question is asked, and data_.Game must already hold 1 or 2.
  if (data_.GameSelect) {
    std::string prompt =
        "This mod was installable for \\b V1\\b0  \\i or\\i0  \\b V2.\\b0\\par \r\n"
        "\\par \r\n"
        "Choose the game to uninstall from...";
    // DefaultButton_MinusOne counts from 0, so 2 puts the focus on the third button, Abort.
    const int32_t answer = Ask(prompt, {.sTitle = "Choose Game",
                                        .iIcon = 2,
                                        .iButtons = 3,
                                        .sButtonText1 = "Velmor &1",
                                        .sButtonText2 = "Velmor &2 Orrin",
                                        .sButtonText3 = "&Abort",
                                        .DefaultButton_MinusOne = 2});
    // Answers are button numbers from 0, game numbers start at 1: the first button gives 0 and
    // selects game 1. An answer outside 0 to 2 leaves data_.Game as it was, for the range check
    // below to judge.
    if (answer == 0) data_.Game = 1;
    if (answer == 1) data_.Game = 2;
    if (answer == 2) {
      ui_.StandardMessageBox("Aborting", "Uninstall Aborted", TMessageIcon::Information);
      return false;
    }
  }
  if (data_.Game != 1 && data_.Game != 2) {
    ui_.StandardMessageBox("Aborting", "Error selecting game to uninstall from.", TMessageIcon::Exclamation);
    return false;
  }

  // A registry entry naming a folder that is gone is treated like an empty one, and the search
  // goes on.
  const std::string candidate =
      registry_.ReadRegistryString(common::GameRegistryKey(data_.Game), common::kPathValueName);
  // A folder named by the game's own installer is trusted as it is; only a picked folder is checked.
  if (!candidate.empty() && IsFolder(candidate)) {
    gamePath_ = candidate;
    return true;
  }
  // Asked only when the registry names nothing, so that whatever the registry found before still decides. A
  // folder that the Steam client installed the game into is trusted as the registry's is.
  const common::TLookupNote note = [this](const std::string& line) { ui_.LookupNote(line); };
  if (const std::optional<common::TFoundGameFolder> found = steam_.FindGame(data_.Game, note)) {
    ui_.LookupNote("Game folder found in " + found->Where);
    gamePath_ = found->Folder;
    return true;
  }

  std::string prompt =
      "Unable to locate Velmor folder via registry.\\par \r\n"
      "\\par \r\n"
      "Please browse for the folder";
  // The box has one button, so its answer decides nothing and is dropped.
  Ask(prompt, {.sTitle = "Error", .iIcon = 4, .sButtonText1 = "&Ok"});
  const std::string chosen = ui_.PickFolder("", "Find Velmor main folder");
  if (chosen.empty() || !IsFolder(chosen)) {
    ui_.StandardMessageBox("Aborting", "Invalid game folder - shutting down.", TMessageIcon::Information);
    return false;
  }
  const fs::path talkTable = common::ResolveChild(chosen, "dialog.tlk");
  // A missing talk table and a wrong signature are tested separately because their messages
  // differ: only the second gives advice about testing folders.
  if (!FileExists(talkTable)) {
    ui_.StandardMessageBox("Aborting", "Invalid game folder - shutting down.", TMessageIcon::Information);
    return false;
  }
  if (!HasTalkTableSignature(talkTable)) {
    ui_.StandardMessageBox("Aborting",
                           "Invalid dialog.tlk file.\r\n\r\nIf you've made a testing folder copy the real dialog.tlk "
                           "to it.",
                           TMessageIcon::Exclamation);
    return false;
  }
  gamePath_ = chosen;
  return true;
}

} // namespace unweave
