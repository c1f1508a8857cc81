#include "common/ModFolder.h"

#include "common/HostPath.h"
#include "common/Text.h"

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

} // namespace

fs::path ModFolderOf(const fs::path& chosen, std::string_view dataFolderName) {
  const fs::path path = AbsolutePath(chosen);
  std::error_code ec;
  // A path that names nothing is taken as a folder: the program then says what it misses there,
  // rather than quietly opening the folder above.
  const bool file = fs::exists(path, ec) && !fs::is_directory(path, ec);
  const fs::path folder = file ? path.parent_path() : path;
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
  const fs::path workingFolder = fs::current_path(ec);
  const fs::path found = DefaultModFolder(executableFolder, workingFolder, dataFolderName);
  return found.empty() ? workingFolder : found;
}

} // namespace common
