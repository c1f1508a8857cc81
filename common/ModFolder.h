#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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

// How deep below a mod folder its data folder is looked for: a published mod's own folder, a folder
// of the mod's name inside the archive, and one more for a mod that ships several versions.
inline constexpr int kDataFolderSearchDepth = 3;

// The folders below `folder` (not `folder` itself), at most `depth` levels down, that hold a file named
// one of `markers` (any letter case), in name order. The folders below a folder found are not looked
// in: they belong to it. Links are not followed, so a mod's folder cannot send the search elsewhere.
std::vector<std::filesystem::path> FindDataFolders(const std::filesystem::path& folder,
                                                   const std::vector<std::string>& markers,
                                                   int depth = kDataFolderSearchDepth);

} // namespace common
