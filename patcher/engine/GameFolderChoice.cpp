#include "patcher/engine/UPatchFileHandler.h"

#include "common/AtomicFile.h"
#include "common/FileHelpers.h"
#include "common/HostPath.h"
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

bool TPatchFileHandler::GameFolderUsable() const { return !gameFolder_.empty() && files_->FolderExists(gameFolder_); }

bool IsGameFolder(const fs::path& folder, common::TFileSystem& files) {
  return !folder.empty() && files.FolderExists(folder) && files.ExistingChildFile(folder, "dialog.tlk");
}

void TPatchFileHandler::ChooseGameFolder(const TGameFolderFailures& failures) {
  const TFolderRequest request = GameFolderRequest();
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
  RemoveStaleTemporaries(gameFolder_);
  const std::optional<fs::path> overrideFolder = OverrideFolderInside();
  if (overrideFolder && files_->FolderExists(*overrideFolder)) RemoveStaleTemporaries(*overrideFolder);
}

TFolderRequest GameFolderRequestFor(const TSettings& settings, const common::TGameLookupPlaces& places,
                                    const std::function<void(const std::string&, uint32_t)>& report) {
  TFolderRequest request{.Title = kGameFolderTitle, .StartFolder = {}, .FoundWhere = {}};
  if (!settings.LookupGameFolder) return request;
  const int32_t game = settings.LookupGameNumber;
  if (game != 1 && game != 2) {
    report("LookupGameNumber " + std::to_string(game) + " names no game (1 or 2), the game folder is not looked for.",
           llWarning);
    return request;
  }
  const common::TLookupNote note = [&report](const std::string& line) { report(line, llDebug); };
  if (std::optional<common::TFoundGameFolder> found = common::LookUpGameFolder(game, places, note)) {
    report("Game folder found in " + found->Where + ": " + found->Folder.string(), llDebug);
    request.StartFolder = found->Folder.string();
    request.FoundWhere = found->Where;
  } else {
    report("The game folder was not found in the Steam libraries or the Wine registry.", llDebug);
  }
  return request;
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
  throw EAbort(
      message.empty() ? "Cannot locate required file " + required + ", unable to continue with install!" : message,
      EAbort::kErrRequiredFileMissing);
}

fs::path TPatchFileHandler::GetGameFolder() {
  if (!GameFolderUsable()) {
    ChooseGameFolder(
        {"Error! Invalid game directory specified!", EAbort::kErrGameFolderInvalid, EAbort::kErrGameFolderNoDialogTlk});
  }
  return gameFolder_;
}

} // namespace kestrun
