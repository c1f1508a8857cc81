/*
 * Keeps the folders of games 1 and 2 in a small text file, so that a later run can find them.
 * Folder and Remember both go through ReadFolders, which parses the file into two strings, empty
 * where nothing is remembered. Looking up leaves the file as it is; Remember rewrites it whole
 * from the parsed strings.
 */
#include "common/RememberedGameFolders.h"

#include "common/AtomicFile.h"
#include "common/Errors.h"
#include "common/FileHelpers.h"
#include "common/Text.h"

#include <array>
#include <cstdlib>
#include <string>
#include <system_error>

namespace common {

namespace fs = std::filesystem;

namespace {

// One line per game: "game1=/path/to/folder".
std::string KeyOf(int32_t game) { return "game" + std::to_string(game) + "="; }

// The two remembered folders as text, or nothing after a note when the file cannot be used.
std::optional<std::array<std::string, 2>> ReadFolders(const fs::path& file, const TLookupNote& note) {
  std::array<std::string, 2> folders;
  // A missing file is a normal state and gives two empty strings; nullopt is kept for a file that
  // is there but unusable.
  if (file.empty() || !FileExists(file)) return folders;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec || size > TRememberedGameFolders::kMaxFileSize) {
    note("Remembered game folders " + file.string() + " are too large or cannot be read, ignored");
    return std::nullopt;
  }
  std::string text;
  try {
    text = ReadWholeFile(file);
  } catch (const std::exception& failure) {
    note("Remembered game folders " + file.string() + " cannot be read (" + failure.what() + "), ignored");
    return std::nullopt;
  }
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    start = end + 1;
    for (int32_t game = 1; game <= 2; ++game) {
      // The key ends in "=", so "game10=/a" does not match game 1. From "game2=/opt/b" the six
      // characters of the key are cut off and folders[1] becomes "/opt/b"; a later line for the
      // same game replaces an earlier one.
      const std::string key = KeyOf(game);
      if (StartsWith(line, key)) folders[game - 1] = std::string(line.substr(key.size()));
    }
  }
  return folders;
}

} // namespace

fs::path TRememberedGameFolders::DefaultFile() {
  // A relative value is passed over, as the XDG specification asks, and the choice falls to HOME.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/')
    return fs::path(config) / "kestrun" / "game-folders";
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/')
    return fs::path(home) / ".config" / "kestrun" / "game-folders";
  return {};
}

std::optional<fs::path> TRememberedGameFolders::Folder(int32_t game, const TLookupNote& note) const {
  if (game != 1 && game != 2) return std::nullopt;
  const std::optional<std::array<std::string, 2>> folders = ReadFolders(file_, note);
  if (!folders) return std::nullopt;
  const fs::path folder((*folders)[game - 1]);
  if (folder.empty()) return std::nullopt;
  if (!folder.is_absolute() || !FolderExists(folder)) {
    note("Remembered game folder " + folder.string() + " is missing, ignored");
    return std::nullopt;
  }
  return folder;
}

void TRememberedGameFolders::Remember(int32_t game, const fs::path& folder) const {
  if (file_.empty() || (game != 1 && game != 2)) return;
  // A folder name with a line break cannot be one line of the file: it is not remembered.
  if (folder.string().find_first_of("\r\n") != std::string::npos) return;
  // Read first so that the other game's line survives the rewrite. An unusable file counts as
  // empty here, and its contents are replaced.
  std::array<std::string, 2> folders =
      ReadFolders(file_, [](const std::string&) {}).value_or(std::array<std::string, 2>{});
  folders[game - 1] = folder.string();
  std::string text;
  for (int32_t each = 1; each <= 2; ++each) {
    // An empty string gets no line, so remembering an empty path forgets that game's folder.
    if (!folders[each - 1].empty()) text += KeyOf(each) + folders[each - 1] + '\n';
  }
  std::error_code ec;
  fs::create_directories(file_.parent_path(), ec);
  if (ec) throw EInOutError("Cannot create the folder " + file_.parent_path().string(), ec);
  AtomicFile::WriteWholeFile(file_, text);
}

} // namespace common
