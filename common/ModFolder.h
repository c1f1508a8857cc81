#pragma once

#include <filesystem>
#include <string_view>

namespace common {

// A mod folder holds a program's data folder ("kestrundata" for the patcher, "uninstall" for the
// remover) and receives what the program writes beside it (backups, logs, reports). Data folder
// names are matched ignoring letter case, as every lookup below a mod folder is.

// The mod folder that a path chosen by the player means (a command-line argument, a file manager's
// choice, "Open mod..."): a folder holding the data folder is the mod folder; the data folder itself,
// or a file directly inside it, means the folder above it; any other folder, and a path that names
// nothing, is taken as it is, and any other file means its own folder. A relative path is taken from
// the working folder.
std::filesystem::path ModFolderOf(const std::filesystem::path& chosen, std::string_view dataFolderName);

// The mod folder of a program given none: the executable's folder when it holds the data folder (a
// mod shipped with its own copy of the program, or the bundled example), else the working folder
// when that holds it, else empty. An installed program's own folder is never a mod folder.
std::filesystem::path DefaultModFolder(const std::filesystem::path& executableFolder,
                                       const std::filesystem::path& workingFolder, std::string_view dataFolderName);

// The mod folder of a command-line program given none: DefaultModFolder with the working folder, else
// the working folder itself.
std::filesystem::path CommandLineModFolder(const std::filesystem::path& executableFolder,
                                           std::string_view dataFolderName);

} // namespace common
