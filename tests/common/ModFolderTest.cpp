/*
 * Small folder trees are built on disk and the functions that locate a mod or its data are asked
 * about them. The first tests go from a path the user chose, or from the program's and working
 * folders, to the folder that contains the data folder. The last test searches downwards for
 * folders that hold a marker file, with a limit on depth.
 */
#include "common/ModFolder.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class ModFolderTest : public testsupport::TempFolderTest {
protected:
  // The two mods spell their data folder in different letter case, while the tests ask for it in
  // lower case only. "plain" has no data folder at all.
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
  // A chosen path at or below the data folder is cut back to its parent. Without a data folder, or
  // without anything on disk, the path comes back as it was given.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Paths compare element by element and a trailing separator counts as an empty last element,
    // so "mod/" passes only if the separator is dropped.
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
    // Appending an empty name to a path would add a separator and not give an empty path, so the
    // "none" case is compared with fs::path() itself.
    EXPECT_EQ(found, c.mod.empty() ? fs::path() : tmp.Path() / c.mod);
  }
}

} // namespace

namespace {

TEST(FindDataFoldersTest, FindsTheFoldersHoldingAMarkerUpToTheDepthWithoutFollowingLinks) {
  testsupport::TempFolder tmp;
  // The marker is looked for as "changes.ini", so this entry also shows that letter case does not
  // matter.
  tmp.Write("one/Odd Name/CHANGES.INI", "");
  tmp.Write("one/Odd Name/option/changes.ini", ""); // belongs to the folder above
  tmp.Write("one/readme.txt", "");
  // Depth counts from the searched folder: a is 1, b is 2 and data is 3, the last level searched.
  // In "tooDeep" the data folder is at level 4.
  tmp.Write("deep/a/b/data/changes.ini", "");
  tmp.Write("tooDeep/a/b/c/data/changes.ini", "");
  tmp.Write("two/first/namespaces.ini", "");
  tmp.Write("two/second/x/changes.ini", "");
  tmp.Write("outside/data/changes.ini", "");
  tmp.MakeFolder("linked");
  // Through the link, the data folder would be only two levels down, well within the depth. An
  // empty result therefore shows that the link itself stopped the search.
  fs::create_directory_symlink(tmp.Path() / "outside", tmp.Path() / "linked/link");
  const std::vector<std::string> markers = {"changes.ini", "namespaces.ini"};
  const struct {
    const char* name;
    std::string folder;
    std::vector<std::string> found;
  } cases[] = {
      {.name = "one data folder of any name", .folder = "one", .found = {"one/Odd Name"}},
      {.name = "three levels down", .folder = "deep", .found = {"deep/a/b/data"}},
      {.name = "four levels down is past the search", .folder = "tooDeep", .found = {}},
      {.name = "several", .folder = "two", .found = {"two/first", "two/second/x"}},
      {.name = "a link is not followed", .folder = "linked", .found = {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<fs::path> expected;
    for (const std::string& path : c.found) expected.push_back(tmp.Path() / path);
    // The vectors are compared in order, so "two/first" must come before "two/second/x".
    EXPECT_EQ(common::FindDataFolders(tmp.Path() / c.folder, markers), expected);
  }
}

} // namespace
