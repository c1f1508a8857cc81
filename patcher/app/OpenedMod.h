#pragma once

#include "patcher/app/StartAction.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kestrun {

// The folder inside a mod folder that holds the instruction file, the description and the mod's files.
inline constexpr std::string_view kDataFolderName = "kestrundata";

// The mod a Kestrun window opens: its program folder (with a trailing separator; empty when there is
// none yet and the window waits for "Open mod...") and the file names inside its data folder.
struct TOpenedMod {
  std::string ProgramFolder;
  TCommandLineNames Names;
};

// `kestrun [MOD [DESCRIPTION.rtf]]`. A MOD written as a path (with a folder part, or naming a folder
// in the working folder) is a mod folder, its "kestrundata" folder or an instruction file in it, whose
// name is then the instruction file's (common::ModFolderOf). Without one, or with a plain name, the
// names are those CommandLineNames takes, inside the default mod folder (common::DefaultModFolder).
TOpenedMod OpenedModOf(const std::vector<std::string>& arguments, const std::filesystem::path& executableFolder,
                       const std::filesystem::path& workingFolder);

// The program folder the mod folder `chosen` means ("Open mod...", a file manager): common::ModFolderOf
// with a trailing separator.
std::string ProgramFolderOfMod(const std::filesystem::path& chosen);

} // namespace kestrun
