#pragma once

#include "patcher/engine/PatcherUi.h"

#include <optional>
#include <string>

namespace benchfig {

// The game folder picker answered, every open-file dialog cancelled.
class GameFolderDialogs : public kestrun::TPatcherDialogs {
public:
  explicit GameFolderDialogs(std::string game) : game_(std::move(game)) {}
  std::optional<std::string> ExecuteOpenFile(const kestrun::TOpenFileRequest&) override { return std::nullopt; }
  std::string BrowseForFolder(const kestrun::TFolderRequest&) override { return game_; }

private:
  std::string game_;
};

} // namespace benchfig
