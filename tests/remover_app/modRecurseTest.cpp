/*
 * Searches a folder tree for a file by name, ignoring letter case, and checks which match is
 * returned and which folders are entered. Each test builds its own small tree.
 */
#include "remover/app/modRecurse.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using testsupport::TempFolderTest;

class RecurseFilesTest : public TempFolderTest {};

TEST_F(RecurseFilesTest, DepthFirstInListingOrder) {
  tmp.Write("b/x.uti", "");
  tmp.Write("A/deep/X.UTI", "");
  tmp.Write("c.uti", "");
  const unweave::TFindResult found = unweave::RecurseFiles_FindFile(tmp.Path(), "x.uti", true);
  ASSERT_TRUE(found.Found);
  // Two files match. "A" is searched to its full depth before "b" is entered, so the deeper file
  // wins.
  EXPECT_EQ(found.FoundPath, tmp.Path() / "A" / "deep" / "X.UTI");
  EXPECT_FALSE(unweave::RecurseFiles_FindFile(tmp.Path(), "x.uti", false).Found);
  EXPECT_EQ(unweave::RecurseFiles_FindFile(tmp.Path(), "C.UTI", false).FoundPath, tmp.Path() / "c.uti");
  EXPECT_FALSE(unweave::RecurseFiles_FindFile(tmp.Path() / "none", "x.uti", true).Found);
}

TEST_F(RecurseFilesTest, LinkedFoldersAreNotEntered) {
  tmp.Write("elsewhere/x.uti", "");
  tmp.MakeFolder("override");
  fs::create_directory_symlink(tmp.Path() / "elsewhere", tmp.Path() / "override" / "link");
  // This link leads back to the folder that holds it; a search that followed it would go round in
  // circles.
  fs::create_directory_symlink(tmp.Path() / "override", tmp.Path() / "override" / "loop");
  EXPECT_FALSE(unweave::RecurseFiles_FindFile(tmp.Path() / "override", "x.uti", true).Found);
}

} // namespace
