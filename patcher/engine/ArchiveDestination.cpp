#include "common/FileHelpers.h"
#include "common/HostPath.h"
#include "patcher/engine/UKestrun.h"

#include <filesystem>
#include <optional>
#include <string>

namespace kestrun {

namespace fs = std::filesystem;

std::optional<fs::path> TKestrun::LocateArchive(const std::string& destination) {
  const std::string gameFolder = fileHandler_.GetGameFolder();
  // Like an install folder, an archive is only ever written below the game folder.
  const std::optional<fs::path> archive = common::ResolveInside(gameFolder, destination);
  if (!archive) {
    WriteLog("Invalid install location \"" + destination + "\" encountered! Skipping...", llError);
    return std::nullopt;
  }
  if (!common::FileExists(*archive)) {
    WriteLog("Unable to locate archive \"" + destination + "\" in the game folder, skipping...", llError);
    return std::nullopt;
  }
  fileHandler_.RemoveStaleTemporaries(archive->parent_path().string());
  try {
    resources_.Archive(*archive);
  } catch (const EERFError& failure) {
    // A damaged archive costs the entries aimed at it, not the run: it is left exactly as it is.
    WriteLog("Unable to read archive \"" + destination + "\": " + failure.what() + failure.LogTag().value_or("") +
                 ", skipping...",
             llError);
    return std::nullopt;
  }
  return archive;
}

std::optional<TResourceName> TKestrun::ArchiveResourceName(const std::string& file, const std::string& shownAs) {
  std::optional<TResourceName> name = ResourceNameOfFile(file);
  if (!name) {
    WriteLog("Unknown resource type of file \"" + file + "\", unable to place it in " + shownAs + ", skipping...",
             llError);
    return std::nullopt;
  }
  if (name->resRef.empty() || name->resRef.size() > kMaxResRefLength) {
    WriteLog("The name of file \"" + file +
                 "\" does not fit a resource name of 1 to 16 characters, unable to place it in " + shownAs +
                 ", skipping...",
             llError);
    return std::nullopt;
  }
  return name;
}

void TKestrun::BackUpBeforeChange(const TResourceLocation& where) {
  if (resources_.BackUp(where)) fileHandler_.ReportBackup(where.file);
}

} // namespace kestrun
