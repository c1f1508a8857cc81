/*
 * Settles which folder the game is in and prepares it for the run. GetGameFolder asks only when no
 * usable folder is set; ChooseGameFolder then takes the preset folder or the player's answer to a
 * dialog, which GameFolderRequestFor fills with a remembered or looked-up suggestion. The choice
 * is checked, claimed, entered in the journal and cleared of stale temporaries, in that order.
 * RememberChosenGameFolder stores a valid answer for the next time, and TestRequiredFile ends the
 * run when a file the mod depends on is absent.
 */
#include "patcher/engine/UPatchFileHandler.h"

#include "common/AtomicFile.h"
#include "common/FileHelpers.h"
#include "common/HostPath.h"
#include "common/RememberedGameFolders.h"
#include "common/Text.h"
#include "patcher/engine/EngineErrors.h"
#include "patcher/instructions/InstructionKeys.h"

#include <filesystem>
#include <optional>
#include <system_error>

// Where the game folder comes from: the settings, the places the game is looked for, the player.
namespace kestrun {

namespace fs = std::filesystem;

namespace {

constexpr const char* kGameFolderTitle = "Please select the folder where your game is installed.";

} // namespace

// Looks at the disk on each call, so a folder that has vanished since it was chosen counts as
// unusable and GetGameFolder asks again.
bool TPatchFileHandler::GameFolderUsable() const { return !gameFolder_.empty() && files_->FolderExists(gameFolder_); }

bool IsGameFolder(const fs::path& folder, common::TFileSystem& files) { return !GameFolderRefusal(folder, files); }

// Answers the end of a sentence about the folder, or nothing when the folder will do. The order
// matters: a path that names a file is told apart from one that names nothing, and dialog.tlk is
// looked for only in a folder that exists.
std::optional<std::string> GameFolderRefusal(const fs::path& folder, common::TFileSystem& files) {
  if (folder.empty()) return "does not exist";
  if (!files.FolderExists(folder)) return files.FileExists(folder) ? "is not a folder" : "does not exist";
  if (!files.ExistingChildFile(folder, "dialog.tlk")) return "holds no dialog.tlk, so it is not the game's folder";
  return std::nullopt;
}

void TPatchFileHandler::ChooseGameFolder(const TGameFolderFailures& failures) {
  const TFolderRequest request = GameFolderRequest();
  // The preset serves once: it is cleared before the checks, so a later call opens the dialog
  // instead of trying the same folder again.
  if (presetGameFolder_) {
    gameFolder_ = *presetGameFolder_;
    presetGameFolder_.reset();
  } else {
    gameFolder_ = dialogs_.BrowseForFolder(request);
  }
  gameFolder_ = common::WithoutTrailingSeparator(gameFolder_);
  if (gameFolder_.empty() || !files_->FolderExists(gameFolder_)) {
    throw EAbort(failures.NoFolderMessage, failures.NoFolderCode);
  }
  if (!files_->ExistingChildFile(gameFolder_, "dialog.tlk")) {
    throw EAbort("Error! Invalid game folder specified, dialog.tlk file not found!", failures.NoTalkTableCode);
  }
  // Before anything in the game is touched, the run's record too (it is kept in the game folder): two
  // runs into one game would lose each other's changes.
  ClaimFolder(gameFolder_);
  // The journal's record names the game folder as it has always been shown.
  if (journal_ != nullptr) journal_->StartRun(ShownFolder(gameFolder_));
  Report("Install path set to " + ShownFolder(gameFolder_) + ".", llDebug);
  // Has to come after ClaimFolder: until the folder is claimed, a temporary in it could belong to
  // another run that is still writing.
  RemoveStaleTemporaries(gameFolder_);
  const std::optional<fs::path> overrideFolder = OverrideFolderInside();
  if (overrideFolder && files_->FolderExists(*overrideFolder)) RemoveStaleTemporaries(*overrideFolder);
}

// Builds the dialog's request without touching the handler's state. An empty `report` is allowed
// and silences the log lines, as does a mod that did not ask for the lookup.
TFolderRequest GameFolderRequestFor(const TSettings& settings, const common::TGameLookupPlaces& places,
                                    const std::function<void(const std::string&, uint32_t)>& report) {
  TFolderRequest request{.Title = kGameFolderTitle,
                         .StartFolder = {},
                         .FoundWhere = {},
                         .TakeFound = settings.LookupGameFolder,
                         .Game = 0,
                         .RememberedFile = places.RememberedFile.string()};
  const int32_t game = settings.LookupGameNumber;
  // Without "LookupGameFolder" the folder is only offered: the mod's log stays as it was without it.
  const bool asked = settings.LookupGameFolder && report;
  if (game != 1 && game != 2) {
    if (asked)
      report("LookupGameNumber " + std::to_string(game) + " names no game (1 or 2), the game folder is not looked for.",
             llWarning);
    // Game is still 0 here, which later makes RememberChosenGameFolder store nothing.
    return request;
  }
  request.Game = game;
  const common::TLookupNote note = [&](const std::string& line) {
    if (asked) report(line, llDebug);
  };
  // A remembered folder comes first; the other places are searched only when there is none.
  if (std::optional<std::filesystem::path> remembered =
          common::TRememberedGameFolders(places.RememberedFile).Folder(game, note)) {
    request.StartFolder = remembered->string();
    request.FoundWhere = "the folder chosen last time";
  } else if (std::optional<common::TFoundGameFolder> found = common::LookUpGameFolder(game, places, note)) {
    note("Game folder found in " + found->Where + ": " + found->Folder.string());
    request.StartFolder = found->Folder.string();
    request.FoundWhere = found->Where;
  } else {
    note("The game folder was not found in the Steam libraries or the Wine registry.");
  }
  return request;
}

// Answers a message only when storing failed. Nothing is answered both on success and when there
// was nothing to store: no file to remember in, no game number, or an answer that is not a game
// folder. A failure is handed back as text rather than raised, so it does not end the run.
std::optional<std::string> RememberChosenGameFolder(const TFolderRequest& request, const std::string& answer) {
  if (request.RememberedFile.empty() || request.Game == 0 || !IsGameFolder(answer)) return std::nullopt;
  try {
    // Stored as an absolute path, since a relative one would mean another folder when the next run
    // starts elsewhere.
    common::TRememberedGameFolders(request.RememberedFile)
        .Remember(request.Game, common::WithoutTrailingSeparator(common::AbsolutePath(answer).string()));
  } catch (const std::exception& failure) {
    return "The game folder could not be remembered: " + std::string(failure.what());
  }
  return std::nullopt;
}

TFolderRequest TPatchFileHandler::GameFolderRequest() {
  if (settings_ == nullptr) return GameFolderRequestFor(TSettings(), lookupPlaces_, {});
  return GameFolderRequestFor(*settings_, lookupPlaces_,
                              [this](const std::string& line, uint32_t level) { Report(line, level); });
}

void TPatchFileHandler::TestRequiredFile() {
  if (settings_ == nullptr) return;
  const std::string& required = settings_->Required;
  if (required.empty()) return;
  if (files_->FileExists(files_->ResolveBelow(OverrideFolder(), required))) return;
  const std::string& message = settings_->RequiredMsg;
  // The mod's own message replaces the wording only; the code stays 99, so the tag is " (GEN-99)"
  // either way.
  throw EAbort(
      message.empty() ? "Cannot locate required file " + required + ", unable to continue with install!" : message,
      EAbort::kErrRequiredFileMissing);
}

// May open the dialog, and raises EAbort with code 10 or 11 when the choice is refused.
fs::path TPatchFileHandler::GetGameFolder() {
  if (!GameFolderUsable()) {
    ChooseGameFolder(
        {"Error! Invalid game directory specified!", EAbort::kErrGameFolderInvalid, EAbort::kErrGameFolderNoDialogTlk});
  }
  return gameFolder_;
}

} // namespace kestrun
