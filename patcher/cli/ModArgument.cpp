/*
 * Finds the mod a command line means and turns it into the folders and instruction file name a run
 * needs. OpenModOfCommand fills in the default program folder and calls OpenCommandLineMod, which
 * sends a MOD that looks like a path to OpenModPath and treats any other MOD as a name inside the
 * data folder. Both ways end in a TCommandLineMod, or in an exit status after the reason was
 * written to `err`. Callers therefore pass the status on without printing more.
 */
#include "patcher/cli/ModArgument.h"

#include "common/HostPath.h"
#include "common/ModArchive.h"
#include "common/ModFolder.h"
#include "common/ScratchFolder.h"
#include "patcher/app/InstallOption.h"
#include "patcher/app/OpenedMod.h"
#include "patcher/cli/KestrunCli.h"

#include <filesystem>
#include <ostream>
#include <system_error>

namespace kestrun::cli {

namespace {

namespace fs = std::filesystem;

// "mods/a" is a path by its slash alone, whether or not it exists. "mod.zip" is one only when it
// exists, and a bare "changes.ini" stays a name even if the working folder holds such a file. The
// error code overloads make a failed file check count as no instead of throwing.
bool IsPath(const std::string& mod) {
  std::error_code ec;
  return mod.find('/') != std::string::npos || fs::is_directory(mod, ec) ||
         (common::IsModArchiveName(mod) && fs::exists(mod, ec));
}

std::string WhatToPass(const std::string& command) {
  return "Pass the mod: `kestrun-cli " + command +
         " MOD`, where MOD is the mod's folder, its data folder, its instruction file or its .zip, .7z or .rar "
         "archive.";
}

// Needs at least one entry in DataFolderChoices, since the first one serves as the example in the
// advice.
int SeveralDataFolders(const TModArgument& argument, const fs::path& folder, const TOpenedMod& mod, std::ostream& err) {
  err << "Several folders in " << folder.string() << " hold an instruction file (changes.ini or namespaces.ini):\n";
  for (const std::string& choice : mod.DataFolderChoices) err << "  " << choice << '\n';
  err << "Pass the one to use: `kestrun-cli " << argument.Command << " " << mod.DataFolderChoices.front() << "`."
      << std::endl;
  return kExitUsage;
}

int NoDataFolder(const TModArgument& argument, const fs::path& folder, std::ostream& err) {
  err << "No mod found in " << folder.string() << ": it holds no \"kestrundata\" folder, no instruction file "
      << "(changes.ini or namespaces.ini), and no folder up to " << common::kDataFolderSearchDepth
      << " levels down holds one. " << WhatToPass(argument.Command) << std::endl;
  return kExitUsage;
}

// Either file is enough: a mod with install options may have no instruction file of the given name
// directly in its data folder.
bool HoldsInstructions(const fs::path& dataFolder, const TOpenedMod& mod) {
  return common::ExistingChildFile(dataFolder, mod.Names.InstructionFileName) ||
         common::ExistingChildFile(dataFolder, kInstallOptionsFileName);
}

// Works on a MOD already judged to be a path. Usage mistakes give kExitUsage, while errors raised
// on opening the mod give `unusableStatus`, which each command chooses.
std::variant<TCommandLineMod, int> OpenModPath(const TModArgument& argument, int unusableStatus, std::ostream& err) {
  const fs::path path = common::AbsolutePath(*argument.Mod);
  std::error_code ec;
  if (!argument.DataFolder.empty()) {
    err << "MOD (" << *argument.Mod << ") and --data-folder exclude each other: pass one." << std::endl;
    return kExitUsage;
  }
  // Whatever is neither a folder nor named like an archive counts as an instruction file, so the
  // existence check below can only fail for an archive name.
  const bool instructionFile = !fs::is_directory(path, ec) && !common::IsModArchiveName(path);
  if (!instructionFile && !fs::exists(path, ec)) {
    err << "No mod at " << path.string() << ". " << WhatToPass(argument.Command) << std::endl;
    return kExitUsage;
  }
  TOpenedMod mod;
  try {
    mod = ModOfPath(path);
  } catch (const common::EModArchiveError& refusal) {
    err << refusal.what() << refusal.LogTag().value_or("") << std::endl;
    return unusableStatus;
  } catch (const common::ERunTimeError& failure) {
    err << failure.what() << std::endl;
    return unusableStatus;
  }
  if (!mod.DataFolderChoices.empty()) return SeveralDataFolders(argument, path, mod, err);
  // An empty DataFolder stands for the default folder name below the program folder. The resolved
  // path serves the check only; the result keeps the empty value.
  const fs::path dataFolder =
      mod.DataFolder.empty() ? common::ResolveChild(mod.ProgramFolder, kDataFolderName) : fs::path(mod.DataFolder);
  if (!instructionFile && !HoldsInstructions(dataFolder, mod)) return NoDataFolder(argument, path, err);
  // A given --program-folder wins over the mod's own. Unpacked has to travel with the result,
  // because the scratch folder goes away with its last owner.
  TCommandLineMod opened{.ProgramFolder = argument.ProgramFolder.empty() ? mod.ProgramFolder : argument.ProgramFolder,
                         .DataFolder = mod.DataFolder,
                         .InstructionFile = std::nullopt,
                         .Unpacked = mod.Unpacked};
  if (instructionFile) opened.InstructionFile = mod.Names.InstructionFileName;
  return opened;
}

} // namespace

std::variant<TCommandLineMod, int> OpenCommandLineMod(const TModArgument& argument, int unusableStatus,
                                                      std::ostream& err) {
  if (argument.Mod && IsPath(*argument.Mod)) return OpenModPath(argument, unusableStatus, err);
  TCommandLineMod opened{
      .ProgramFolder = argument.ProgramFolder.empty() ? argument.DefaultProgramFolder : argument.ProgramFolder,
      .DataFolder = argument.DataFolder,
      .InstructionFile = argument.Mod,
      .Unpacked = nullptr};
  std::error_code ec;
  // A named data folder, or one with the default name, settles the matter without a search, and
  // MOD is passed on unchecked as the instruction file name.
  if (!opened.DataFolder.empty() || fs::is_directory(common::ResolveChild(opened.ProgramFolder, kDataFolderName), ec)) {
    return opened;
  }
  // A published mod's folder names its data folder as the mod's author liked.
  const fs::path folder = common::AbsolutePath(opened.ProgramFolder);
  // The search looks for the name given as MOD, or for the default instruction file name when
  // there is none.
  const TOpenedMod mod = ModOfFolder(folder, argument.Mod.value_or(TCommandLineNames{}.InstructionFileName));
  if (!mod.DataFolderChoices.empty()) return SeveralDataFolders(argument, folder, mod, err);
  if (mod.DataFolder.empty()) return NoDataFolder(argument, folder, err);
  opened.DataFolder = mod.DataFolder;
  // The program folder found replaces only the default, never one given on the command line.
  if (argument.ProgramFolder.empty()) opened.ProgramFolder = mod.ProgramFolder;
  return opened;
}

// `folders` is passed by value but holds references, so the assignments below change the caller's
// own strings. When no mod is found they keep what the command line gave.
std::variant<TCommandLineMod, int> OpenModOfCommand(const std::string& command, std::optional<std::string> mod,
                                                    TModFolderOptions folders, int unusableStatus, std::ostream& err) {
  std::variant<TCommandLineMod, int> opened = OpenCommandLineMod({.Command = command,
                                                                  .Mod = std::move(mod),
                                                                  .ProgramFolder = folders.ProgramFolder,
                                                                  .DataFolder = folders.DataFolder,
                                                                  .DefaultProgramFolder = DefaultProgramFolder()},
                                                                 unusableStatus, err);
  if (const TCommandLineMod* found = std::get_if<TCommandLineMod>(&opened)) {
    folders.ProgramFolder = found->ProgramFolder;
    folders.DataFolder = found->DataFolder;
  }
  return opened;
}

} // namespace kestrun::cli
