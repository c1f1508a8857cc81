/*
 * Works out which folder a program should treat as its mod folder, and searches for data folders
 * by the marker files in them. ModFolderOf interprets a path that was given, while
 * CommandLineModFolder covers the case of none by trying DefaultModFolder first. FindDataFolders
 * goes level by level, each level built from the subfolders of the one before.
 */
#include "common/ModFolder.h"

#include "common/HostPath.h"
#include "common/Text.h"

#include <algorithm>
#include <system_error>

namespace common {

namespace fs = std::filesystem;

namespace {

bool HoldsDataFolder(const fs::path& folder, std::string_view dataFolderName) {
  std::error_code ec;
  return fs::is_directory(ResolveChild(folder, dataFolderName), ec);
}

bool IsDataFolder(const fs::path& folder, std::string_view dataFolderName) {
  return EqualsIgnoreCase(folder.filename().string(), dataFolderName);
}

bool HoldsAny(const fs::path& folder, const std::vector<std::string>& markers) {
  return std::any_of(markers.begin(), markers.end(),
                     [&](const std::string& marker) { return ExistingChildFile(folder, marker).has_value(); });
}

// The real folders directly inside `folder`, never a link to one.
std::vector<fs::path> Subfolders(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code ec;
  // An error ends the loop quietly, so an unreadable folder counts as having no subfolders, or
  // just those listed before the error.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (it->symlink_status(typeError).type() == fs::file_type::directory) found.push_back(it->path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

} // namespace

std::vector<fs::path> FindDataFolders(const fs::path& folder, const std::vector<std::string>& markers, int depth) {
  std::vector<fs::path> found;
  std::vector<fs::path> level = Subfolders(folder);
  for (int step = 1; step <= depth && !level.empty(); ++step) {
    std::vector<fs::path> next;
    for (const fs::path& candidate : level) {
      if (HoldsAny(candidate, markers)) {
        found.push_back(candidate);
      } else if (step < depth) {
        for (fs::path& inner : Subfolders(candidate)) next.push_back(std::move(inner));
      }
    }
    level = std::move(next);
  }
  // The search finds b on the first level before a/x on the second; sorting puts a/x first.
  std::sort(found.begin(), found.end());
  return found;
}

fs::path ModFolderOf(const fs::path& chosen, std::string_view dataFolderName) {
  const fs::path path = AbsolutePath(chosen);
  std::error_code ec;
  // A path that names nothing is taken as a folder: the program then says what it misses there,
  // rather than quietly opening the folder above.
  const bool file = fs::exists(path, ec) && !fs::is_directory(path, ec);
  const fs::path folder = file ? path.parent_path() : path;
  // The first test wins: a folder named like the data folder that also holds one stays the mod
  // folder. Given the file /mods/x/uninstall/notes.txt and the name "uninstall", folder is
  // /mods/x/uninstall and the result is /mods/x.
  if (HoldsDataFolder(folder, dataFolderName) || !IsDataFolder(folder, dataFolderName)) return folder;
  return folder.parent_path();
}

fs::path DefaultModFolder(const fs::path& executableFolder, const fs::path& workingFolder,
                          std::string_view dataFolderName) {
  for (const fs::path& candidate : {executableFolder, workingFolder}) {
    if (!candidate.empty() && HoldsDataFolder(candidate, dataFolderName)) return AbsolutePath(candidate);
  }
  return {};
}

fs::path CommandLineModFolder(const fs::path& executableFolder, std::string_view dataFolderName) {
  std::error_code ec;
  // On failure this is empty, which DefaultModFolder skips; the result is then empty too unless
  // the executable's folder holds the data folder.
  const fs::path workingFolder = fs::current_path(ec);
  const fs::path found = DefaultModFolder(executableFolder, workingFolder, dataFolderName);
  return found.empty() ? workingFolder : found;
}

} // namespace common
