/*
 * Checks how program arguments, or a folder picked by the user, become a TOpenedMod: the mod's
 * folder, its data folder and the names of its instruction and description files. The fixture
 * builds a small tree of real folders, and the two table tests pass each row's argument to
 * OpenedModOf and compare the answer with paths built by Folder. The last test calls ModOfFolder
 * directly on a folder in which two data folders are found.
 */
#include "patcher/app/OpenedMod.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class OpenedModTest : public testsupport::TempFolderTest {
protected:
  // Blade holds Alt.INI but no changes.ini, so a row that expects "changes.ini" for it gets the
  // default name, not the name of a file that was found.
  void SetUp() override {
    tmp.Write("shipped/kestrundata/changes.ini", "[Settings]\n");
    tmp.Write("mods/Blade/kestrundata/Alt.INI", "[Settings]\n");
    // There is no data folder below usr/bin, so it plays the installed program that has no mod
    // beside it.
    tmp.MakeFolder("usr/bin");
  }
  // The folder with a trailing separator, as the window takes it; "" stays "".
  std::string Folder(const std::string& relative) const {
    // Without the case for "", a row that expects no mod would be compared with the test's own
    // folder instead of an empty string.
    return relative.empty() ? "" : (tmp.Path() / relative).string() + "/";
  }
};

TEST_F(OpenedModTest, TheFirstArgumentNamesTheModOrAFileInItsDataFolder) {
  const struct {
    const char* name;
    std::vector<std::string> arguments; // "@" stands for the test's folder
    std::string executable, working;    // folders below the test's folder
    std::string mod, instructions, description;
  } cases[] = {
      {"a copy of the program shipped with its mod", {}, "shipped", "usr/bin", "shipped", "changes.ini", "info.rtf"},
      {"a plain name stays a name inside the data folder",
       {"Mod.INI", "About.rtf"},
       "shipped",
       "mods",
       "shipped",
       "Mod.INI",
       "About.rtf"},
      {"an installed program without a mod", {}, "usr/bin", "usr/bin", "", "changes.ini", "info.rtf"},
      {"a mod folder", {"@/mods/Blade"}, "usr/bin", "usr/bin", "mods/Blade", "changes.ini", "info.rtf"},
      {"a mod folder given from the working folder",
       {"Blade", "Read Me.rtf"},
       "usr/bin",
       "mods",
       "mods/Blade",
       "changes.ini",
       "Read Me.rtf"},
      {"the data folder", {"@/mods/Blade/kestrundata/"}, "shipped", "usr/bin", "mods/Blade", "changes.ini", "info.rtf"},
      {"an instruction file that is not there",
       {"@/mods/Blade/kestrundata/Missing.ini"},
       "shipped",
       "usr/bin",
       "mods/Blade",
       "Missing.ini",
       "info.rtf"},
      {"an instruction file in the data folder",
       {"@/mods/Blade/kestrundata/Alt.INI"},
       "shipped",
       "usr/bin",
       "mods/Blade",
       "Alt.INI",
       "info.rtf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = c.arguments;
    // The rows are const, so a copy is changed: "@/mods/Blade" becomes the test's folder followed
    // by "/mods/Blade". Names without "@", such as "Blade", stay relative.
    for (std::string& argument : arguments) {
      if (argument.starts_with("@")) argument = tmp.Path().string() + argument.substr(1);
    }
    // Program and working folder are passed separately: "Blade" with the program in usr/bin and
    // the working folder mods has to give mods/Blade.
    const kestrun::TOpenedMod mod = kestrun::OpenedModOf(arguments, tmp.Path() / c.executable, tmp.Path() / c.working);
    EXPECT_EQ(mod.ProgramFolder, Folder(c.mod));
    EXPECT_EQ(mod.Names.InstructionFileName, c.instructions);
    EXPECT_EQ(mod.Names.DescriptionFileName, c.description);
  }
}

// Published mods name their data folder as they like: a folder holding the instructions is one, and the
// folder above it keeps the backups and the log, as the folder above "kestrundata" does.
TEST_F(OpenedModTest, ADataFolderOfAnyNameHoldsTheInstructions) {
  tmp.Write("mods/Tide/tide_files/changes.ini", "[Settings]\n");
  tmp.Write("mods/Tide/tide_files/Other.ini", "[Settings]\n");
  // Only namespaces.ini marks this data folder, yet the expected instruction name is still the
  // default changes.ini.
  tmp.Write("mods/Ways/Data/namespaces.ini", "[Namespaces]\n");
  tmp.Write("mods/Plain/readme.txt", "no instructions here");
  tmp.Write("downloads/Deep/v2/files/changes.ini", "[Settings]\n");
  const struct {
    const char* name;
    std::string argument, mod, data, instructions;
  } cases[] = {
      {"the data folder", "mods/Tide/tide_files", "mods/Tide", "mods/Tide/tide_files", "changes.ini"},
      {"an instruction file in it", "mods/Tide/tide_files/Other.ini", "mods/Tide", "mods/Tide/tide_files", "Other.ini"},
      {"a data folder with install options", "mods/Ways/Data", "mods/Ways", "mods/Ways/Data", "changes.ini"},
      {"a folder without instructions is taken as it is", "mods/Plain", "mods/Plain", "", "changes.ini"},
      {"a mod folder holding kestrundata keeps it", "mods/Blade", "mods/Blade", "", "changes.ini"},
      {"a published mod folder", "mods/Tide", "mods/Tide", "mods/Tide/tide_files", "changes.ini"},
      {"a download folder three levels up", "downloads", "downloads/Deep/v2", "downloads/Deep/v2/files", "changes.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const kestrun::TOpenedMod mod = kestrun::OpenedModOf({tmp.Path() / c.argument}, tmp.Path() / "usr/bin", tmp.Path());
    EXPECT_EQ(mod.ProgramFolder, Folder(c.mod));
    // An empty data folder is expected both for a mod with a kestrundata folder and for a folder
    // without instructions.
    EXPECT_EQ(mod.DataFolder, Folder(c.data));
    EXPECT_EQ(mod.Names.InstructionFileName, c.instructions);
  }
}

TEST_F(OpenedModTest, SeveralDataFoldersAreListedAndNoneTaken) {
  // The two folders lie at different depths, one and two levels below "two", and either kind of
  // instruction file counts.
  tmp.Write("two/A/changes.ini", "[Settings]\n");
  tmp.Write("two/b/B/namespaces.ini", "[Namespaces]\n");
  const kestrun::TOpenedMod mod = kestrun::ModOfFolder(tmp.Path() / "two");
  EXPECT_EQ(mod.DataFolder, "");
  // The choices come in this order and without the trailing separator that ProgramFolder and
  // DataFolder carry.
  EXPECT_EQ(mod.DataFolderChoices,
            (std::vector<std::string>{(tmp.Path() / "two/A").string(), (tmp.Path() / "two/b/B").string()}));
}

} // namespace
