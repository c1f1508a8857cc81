#pragma once

// The game folder the player chose last for each game, kept between runs in a small file of the user's
// configuration folder, so that the folder question offers it first next time.

#include "common/GameLookup.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace common {

class TRememberedGameFolders {
public:
  // The file is at most this large; a larger one is passed over with a note.
  static constexpr std::uintmax_t kMaxFileSize = 64u * 1024u;

  // Keeps its folders in `file`; an empty path remembers nothing.
  explicit TRememberedGameFolders(std::filesystem::path file) : file_(std::move(file)) {}
  // "kestrun/game-folders" below $XDG_CONFIG_HOME, else below ~/.config; empty when neither can be told.
  static std::filesystem::path DefaultFile();

  const std::filesystem::path& File() const noexcept { return file_; }
  // The folder remembered for game 1 or 2, when the file names one that still exists. A file that cannot be
  // read, is too large or is malformed gives nothing after a note.
  std::optional<std::filesystem::path> Folder(int32_t game, const TLookupNote& note) const;
  // Remembers `folder` (absolute) for game 1 or 2, keeping the other game's, in one atomic replacement of the
  // file. Raises EInOutError when the file cannot be written; nothing for another game number or an empty file.
  void Remember(int32_t game, const std::filesystem::path& folder) const;

private:
  std::filesystem::path file_;
};

} // namespace common
