#include "patcher/app/OpenedMod.h"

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

std::string ProgramFolderOfMod(const fs::path& chosen) {
  return common::WithTrailingSeparator(common::ModFolderOf(chosen, kDataFolderName).string());
}

TOpenedMod OpenedModOf(const std::vector<std::string>& arguments, const fs::path& executableFolder,
                       const fs::path& workingFolder) {
  TOpenedMod mod{.ProgramFolder = {}, .Names = CommandLineNames(arguments)};
  const std::optional<fs::path> chosen = arguments.empty() ? std::nullopt : ChosenPath(arguments[0], workingFolder);
  if (!chosen) {
    const fs::path folder = common::DefaultModFolder(executableFolder, workingFolder, kDataFolderName);
    if (!folder.empty()) mod.ProgramFolder = common::WithTrailingSeparator(folder.string());
    return mod;
  }
  std::error_code ec;
  if (common::EndsWithIgnoreCase(arguments[0], ".ini") && !fs::is_directory(*chosen, ec)) {
    // An instruction file, also one that is not there: the window then says it cannot find it.
    mod.ProgramFolder = ProgramFolderOfMod(chosen->parent_path());
    mod.Names.InstructionFileName = chosen->filename().string();
  } else {
    mod.ProgramFolder = ProgramFolderOfMod(*chosen);
    mod.Names.InstructionFileName = TCommandLineNames{}.InstructionFileName;
  }
  return mod;
}

} // namespace kestrun
