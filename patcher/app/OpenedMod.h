#pragma once

#include "patcher/app/StartAction.h"

namespace common {
class ScratchFolder;
}

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrun {

// The folder inside a mod folder that holds the instruction file, the description and the mod's files.
inline constexpr std::string_view kDataFolderName = "kestrundata";

// The mod a Kestrun window opens: its program folder (with a trailing separator; empty when there is
// none yet and the window waits for "Open mod..."), its data folder when that is not the program folder's
// "kestrundata" (with a trailing separator; else empty) and the file names inside its data folder.
// When a folder holds several data folders, none is taken: DataFolderChoices lists them for the player to
// choose one. A mod opened from an archive is read from the scratch folder it was unpacked in, which
// lives as long as some copy of the TOpenedMod.
struct TOpenedMod {
  std::string ProgramFolder;
  TCommandLineNames Names;
  std::string DataFolder;
  std::vector<std::string> DataFolderChoices = {};
  std::shared_ptr<const common::ScratchFolder> Unpacked = {};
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
// above it the program folder; else the one folder below `chosen` (common::FindDataFolders) that holds
// either file is the data folder and its parent the program folder. Several such folders are listed in
// DataFolderChoices, none taken.
TOpenedMod ModOfFolder(const std::filesystem::path& chosen,
                       const std::string& instructionFileName = TCommandLineNames{}.InstructionFileName);

// The mod in the archive `archive` (common::IsModArchiveName), unpacked into a new scratch folder with
// common::UnpackModArchive (whose EModArchiveError it raises): its data folder is found in the unpacked
// tree as ModOfFolder finds one, and its program folder is ModsFolderOf the archive's name.
TOpenedMod ModOfArchive(const std::filesystem::path& archive,
                        const std::string& instructionFileName = TCommandLineNames{}.InstructionFileName);

// The mod a path names: a folder as ModOfFolder takes it, an archive as ModOfArchive does, or an
// instruction file (a name ending in ".ini", also one that is not there) in its data folder.
TOpenedMod ModOfPath(const std::filesystem::path& chosen);

// The folder that receives the backups and the log of a mod opened from the archive `archive`: the
// archive's name without its extension, below "kestrun/mods" in the user's data folder ($XDG_DATA_HOME,
// else ~/.local/share). Empty when neither is set.
std::filesystem::path ModsFolderOf(const std::filesystem::path& archive);

} // namespace kestrun
