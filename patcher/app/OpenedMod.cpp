#include "patcher/app/OpenedMod.h"

#include "common/FileHelpers.h"
#include "common/HostPath.h"
#include "common/ModArchive.h"
#include "common/ModFolder.h"
#include "common/ScratchFolder.h"
#include "common/Text.h"

#include <cstdlib>
#include <optional>
#include <system_error>

namespace kestrun {

namespace fs = std::filesystem;

namespace {

// The name of the scratch folders archives are unpacked into, before the owner's process id.
constexpr const char* kArchiveScratchPrefix = "kestrun-archive-";

// The first argument as a path chosen by the player, or nothing when it is a name inside the data
// folder (the form the window has always taken).
std::optional<fs::path> ChosenPath(const std::string& argument, const fs::path& workingFolder) {
  const fs::path path = workingFolder / argument;
  std::error_code ec;
  if (argument.find('/') != std::string::npos || fs::is_directory(path, ec)) return path;
  return std::nullopt;
}

// A user's folder named by an environment variable; only an absolute path counts.
fs::path FolderOfVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value != '/') return {};
  return value;
}

std::vector<std::string> InstructionMarkers(const std::string& instructionFileName) {
  return {instructionFileName, std::string(kInstallOptionsFileName)};
}

} // namespace

TOpenedMod ModOfFolder(const fs::path& chosen, const std::string& instructionFileName) {
  TOpenedMod mod{.ProgramFolder = common::WithTrailingSeparator(common::ModFolderOf(chosen, kDataFolderName).string()),
                 .Names = {.InstructionFileName = instructionFileName},
                 .DataFolder = {}};
  const fs::path folder = common::AbsolutePath(chosen);
  std::error_code ec;
  const bool ownName = common::EqualsIgnoreCase(folder.filename().string(), kDataFolderName) ||
                       fs::is_directory(common::ResolveChild(folder, kDataFolderName), ec);
  // Published mods name their data folder as they like: a folder holding the mod's instructions is one.
  if (!ownName && (common::FileExists(common::ResolveChild(folder, instructionFileName)) ||
                   common::FileExists(common::ResolveChild(folder, kInstallOptionsFileName)))) {
    mod.ProgramFolder = common::WithTrailingSeparator(folder.parent_path().string());
    mod.DataFolder = common::WithTrailingSeparator(folder.string());
  } else if (!ownName) {
    const std::vector<fs::path> found = common::FindDataFolders(folder, InstructionMarkers(instructionFileName));
    if (found.size() == 1) {
      mod.ProgramFolder = common::WithTrailingSeparator(found.front().parent_path().string());
      mod.DataFolder = common::WithTrailingSeparator(found.front().string());
    }
    if (found.size() > 1) {
      for (const fs::path& choice : found) mod.DataFolderChoices.push_back(choice.string());
    }
  }
  return mod;
}

fs::path ModsFolderOf(const fs::path& archive) {
  fs::path data = FolderOfVariable("XDG_DATA_HOME");
  if (data.empty()) {
    const fs::path home = FolderOfVariable("HOME");
    if (home.empty()) return {};
    data = home / ".local" / "share";
  }
  return data / "kestrun" / "mods" / archive.stem();
}

TOpenedMod ModOfArchive(const fs::path& archive, const std::string& instructionFileName) {
  const fs::path programFolder = ModsFolderOf(archive);
  if (programFolder.empty()) {
    throw common::ERunTimeError("No folder for the backups and the log of " + archive.string() +
                                ": neither XDG_DATA_HOME nor HOME is set");
  }
  // What a killed run unpacked goes now: the temporary folder is not emptied until the system restarts.
  common::ScratchFolder::RemoveAbandoned(kArchiveScratchPrefix);
  auto scratch = std::make_shared<const common::ScratchFolder>(kArchiveScratchPrefix);
  common::UnpackModArchive(archive, scratch->Path());
  TOpenedMod mod = ModOfFolder(scratch->Path(), instructionFileName);
  if (mod.DataFolder.empty() && mod.DataFolderChoices.empty()) {
    // An archive of the whole mod folder: its "kestrundata" is the data folder.
    mod.DataFolder = common::WithTrailingSeparator(common::ResolveChild(mod.ProgramFolder, kDataFolderName).string());
  }
  mod.ProgramFolder = common::WithTrailingSeparator(programFolder.string());
  mod.Unpacked = std::move(scratch);
  return mod;
}

TOpenedMod ModOfPath(const fs::path& chosen) {
  std::error_code ec;
  const fs::path path = common::AbsolutePath(chosen);
  if (fs::is_directory(path, ec)) return ModOfFolder(path);
  if (common::IsModArchiveName(path)) return ModOfArchive(path);
  if (common::EndsWithIgnoreCase(path.filename().string(), ".ini")) {
    return ModOfFolder(path.parent_path(), path.filename().string());
  }
  return ModOfFolder(path);
}

TOpenedMod OpenedModOf(const std::vector<std::string>& arguments, const fs::path& executableFolder,
                       const fs::path& workingFolder) {
  TOpenedMod mod{.ProgramFolder = {}, .Names = CommandLineNames(arguments), .DataFolder = {}};
  const std::optional<fs::path> chosen = arguments.empty() ? std::nullopt : ChosenPath(arguments[0], workingFolder);
  if (!chosen) {
    const fs::path folder = common::DefaultModFolder(executableFolder, workingFolder, kDataFolderName);
    if (!folder.empty()) mod.ProgramFolder = common::WithTrailingSeparator(folder.string());
    return mod;
  }
  const std::string description = mod.Names.DescriptionFileName;
  std::error_code ec;
  if (common::EndsWithIgnoreCase(arguments[0], ".ini") && !fs::is_directory(*chosen, ec)) {
    // An instruction file, also one that is not there: the window then says it cannot find it.
    mod = ModOfFolder(chosen->parent_path(), chosen->filename().string());
  } else {
    mod = ModOfFolder(*chosen);
  }
  mod.Names.DescriptionFileName = description;
  return mod;
}

} // namespace kestrun
