#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace common {
class ScratchFolder;
}

namespace kestrun::cli {

// What a command line says of the mod it works on.
struct TModArgument {
  std::string Command;              // the subcommand, for the advice printed
  std::optional<std::string> Mod;   // MOD: a path to the mod, or a name inside its data folder
  std::string ProgramFolder;        // --program-folder; empty: not given
  std::string DataFolder;           // --data-folder; empty: not given
  std::string DefaultProgramFolder; // the program folder when nothing names one
  bool DescriptionNamed = false;    // a DESCRIPTION.rtf follows MOD
};

// The mod found: the folders a run takes and the instruction file's name (nothing: the default).
// An archive's files are read from the scratch folder `Unpacked`, removed when the last copy goes.
struct TCommandLineMod {
  std::string ProgramFolder;
  std::string DataFolder;
  std::optional<std::string> InstructionFile;
  std::shared_ptr<const common::ScratchFolder> Unpacked;
};

// MOD is a path when it has a folder part, names a folder or names an existing .zip, .7z or .rar file;
// it is then a mod folder as published, a data folder, an instruction file or an archive (OpenedMod's
// ModOfPath), and --program-folder, when given, still receives the backups and the log. Else MOD is a
// name inside the data folder as before, and a program folder without "kestrundata" is searched for
// the one data folder below it. Returns the mod, or the exit status after telling `err` why there is
// none: 64 when nothing or several data folders are found (listed) or MOD comes with --data-folder,
// `unusableStatus` when an archive is refused or damaged.
std::variant<TCommandLineMod, int> OpenCommandLineMod(const TModArgument& argument, int unusableStatus,
                                                      std::ostream& err);

// The folder options of a subcommand that works on a mod: what --program-folder and --data-folder gave,
// replaced by the mod's folders once it is found.
struct TModFolderOptions {
  std::string& ProgramFolder;
  std::string& DataFolder;
};

// OpenCommandLineMod for the subcommand `command` on MOD `mod` and its folder options (the program
// folder DefaultProgramFolder() when none is given); the mod found sets both folders.
std::variant<TCommandLineMod, int> OpenModOfCommand(const std::string& command, std::optional<std::string> mod,
                                                    TModFolderOptions folders, int unusableStatus, std::ostream& err);

} // namespace kestrun::cli
