#include "patcher/app/OpenedMod.h"

#include "common/FileHelpers.h"
#include "common/HostPath.h"
#include "common/ModFolder.h"
#include "common/Text.h"

#include <optional>
#include <system_error>

namespace kestrun {

namespace fs = std::filesystem;

namespace {

// The first argument as a path chosen by the player, or nothing when it is a name inside the data
// folder (the form the window has always taken).
std::optional<fs::path> ChosenPath(const std::string& argument, const fs::path& workingFolder) {
  const fs::path path = workingFolder / argument;
  std::error_code ec;
  if (argument.find('/') != std::string::npos || fs::is_directory(path, ec)) return path;
  return std::nullopt;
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
  }
  return mod;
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
