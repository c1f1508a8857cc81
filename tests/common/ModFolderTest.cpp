#include "common/ModFolder.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class ModFolderTest : public testsupport::TempFolderTest {
protected:
  void SetUp() override {
    tmp.Write("mod/kestrundata/changes.ini", "[Settings]\n");
    tmp.Write("mod/readme.txt", "read me");
    tmp.Write("Other Mod/KestrunData/changes.ini", "[Settings]\n");
    tmp.MakeFolder("plain");
  }
};

TEST_F(ModFolderTest, AChosenPathMeansTheFolderThatHoldsTheDataFolder) {
  const struct {
    const char* name;
    std::string chosen; // below the test's folder
    std::string mod;
  } cases[] = {
      {.name = "the mod folder", .chosen = "mod", .mod = "mod"},
      {.name = "the mod folder with a trailing separator", .chosen = "mod/", .mod = "mod"},
      {.name = "the data folder", .chosen = "mod/kestrundata", .mod = "mod"},
      {.name = "a data folder in another letter case", .chosen = "Other Mod/KestrunData/", .mod = "Other Mod"},
      {.name = "the instruction file", .chosen = "mod/kestrundata/changes.ini", .mod = "mod"},
      {.name = "another file of the mod folder", .chosen = "mod/readme.txt", .mod = "mod"},
      {.name = "a folder without data", .chosen = "plain", .mod = "plain"},
      {.name = "a folder that does not exist", .chosen = "gone", .mod = "gone"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(common::ModFolderOf(tmp.Path() / c.chosen, "kestrundata"), tmp.Path() / c.mod);
  }
}

TEST_F(ModFolderTest, WithoutAChoiceTheExecutablesFolderComesFirstThenTheWorkingFolder) {
  const struct {
    const char* name;
    std::string executable, working;
    std::string mod; // empty: none
  } cases[] = {
      {.name = "a mod shipped with the program", .executable = "mod", .working = "Other Mod", .mod = "mod"},
      {.name = "an installed program in a mod folder", .executable = "plain", .working = "mod", .mod = "mod"},
      {.name = "an installed program anywhere else", .executable = "plain", .working = "plain", .mod = ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path found = common::DefaultModFolder(tmp.Path() / c.executable, tmp.Path() / c.working, "kestrundata");
    EXPECT_EQ(found, c.mod.empty() ? fs::path() : tmp.Path() / c.mod);
  }
}

} // namespace
