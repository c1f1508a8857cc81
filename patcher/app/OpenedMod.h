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
// none yet and the window waits for "Open mod..."), its data folder when that is not the program folder's
// "kestrundata" (with a trailing separator; else empty) and the file names inside its data folder.
struct TOpenedMod {
  std::string ProgramFolder;
  TCommandLineNames Names;
  std::string DataFolder;
};

// `kestrun [MOD [DESCRIPTION.rtf]]`. A MOD written as a path (with a folder part, or naming a folder
// in the working folder) is a folder as ModOfFolder takes it, or an instruction file in such a folder,
// whose name is then the instruction file's. Without one, or with a plain name, the names are those
// CommandLineNames takes, inside the default mod folder (common::DefaultModFolder).
TOpenedMod OpenedModOf(const std::vector<std::string>& arguments, const std::filesystem::path& executableFolder,
                       const std::filesystem::path& workingFolder);

// The mod that the folder `chosen` means ("Open mod...", a file manager), whose instruction file is
// `instructionFileName`: a mod folder or its "kestrundata" folder as common::ModFolderOf takes them; else a
// folder of any name holding the instruction file or "namespaces.ini" is the data folder, and the folder
// above it the program folder.
TOpenedMod ModOfFolder(const std::filesystem::path& chosen,
                       const std::string& instructionFileName = TCommandLineNames{}.InstructionFileName);

} // namespace kestrun
