/*
 * Records the state of a folder tree as a map, so that a test can compare the maps from before and
 * after an action.
 */
#include "tests/support/TreeSnapshot.h"

#include "tests/support/TempFolder.h"

#include <sys/stat.h>

namespace testsupport {

namespace fs = std::filesystem;

namespace {

std::string Stamp(const fs::path& path) {
  struct stat info {};
  // lstat describes a link itself, not its target.
  if (::lstat(path.c_str(), &info) != 0) return "unreadable";
  return "mode " + std::to_string(info.st_mode) + " mtime " + std::to_string(info.st_mtim.tv_sec) + "." +
         std::to_string(info.st_mtim.tv_nsec);
}

} // namespace

std::map<std::string, std::string> TreeSnapshot(const fs::path& root) {
  std::map<std::string, std::string> snapshot;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& path = it->path();
    std::string state = Stamp(path);
    // Tested first, because is_regular_file follows links.
    if (it->is_symlink()) {
      state += " link to " + fs::read_symlink(path).string();
    } else if (it->is_regular_file()) {
      state += " bytes " + ReadFileBytes(path);
    }
    snapshot[path.lexically_relative(root).string()] = std::move(state);
  }
  // The iterator does not visit the root itself.
  snapshot["."] = Stamp(root);
  return snapshot;
}

} // namespace testsupport
