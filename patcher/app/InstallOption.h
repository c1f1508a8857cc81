#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kestrun {

// The file beside the instruction file that lists a mod's install options.
inline constexpr std::string_view kInstallOptionsFileName = "namespaces.ini";

// One way of installing a mod that its author offers: its own instruction file and description, both plain
// file names inside the data folder.
struct TInstallOption {
  std::string Id;
  std::string Name;        // shown to the player; the ID when the file gives none
  std::string Description; // may be empty
  std::string InstructionFileName;
  std::string DescriptionFileName;
};

// The options of a mod, and a line for each one that was left out.
struct TInstallOptionList {
  std::vector<TInstallOption> Options;
  std::vector<std::string> Problems;
};

// Reads "namespaces.ini" in `dataFolder`: "[Namespaces]" lists the IDs ("Namespace" + digits = ID, in file
// order, each ID once), and a section per ID gives "IniName", "InfoName", "Name" and "Description". An option
// whose IniName or InfoName is missing, is no plain file name or leads out of the data folder is left out with
// a problem line. No file, or one that lists nothing, gives no options.
TInstallOptionList ReadInstallOptions(const std::filesystem::path& dataFolder);

// The option with this ID (any letter case), or null.
const TInstallOption* FindInstallOption(const TInstallOptionList& list, std::string_view id);

// The options one per line, "  ID  Name: Description" (": Description" only when there is one).
std::string InstallOptionLines(const TInstallOptionList& list);

} // namespace kestrun
