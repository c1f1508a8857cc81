#include "common/HostPath.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using testsupport::TempFolderTest;

class HostPathTest : public TempFolderTest {};

TEST_F(HostPathTest, ResolvesExistingEntriesIgnoringCase) {
  tmp.Write("Override/Appearance.2DA", "x");
  tmp.Write("DIALOG.TLK", "x");
  EXPECT_EQ(common::ResolveChild(tmp.Path(), "dialog.tlk"), tmp.Path() / "DIALOG.TLK");
  EXPECT_EQ(common::ResolveBelow(tmp.Path(), "override\\appearance.2da"), tmp.Path() / "Override" / "Appearance.2DA");
  EXPECT_EQ(common::ResolveBelow(tmp.Path(), "override/new.uti"), tmp.Path() / "Override" / "new.uti");
  EXPECT_EQ(common::ResolveBelow(tmp.Path(), ".\\"), tmp.Path());
}

TEST_F(HostPathTest, ExactNameWinsOverCaseInsensitiveMatch) {
  tmp.Write("a.uti", "lower");
  tmp.Write("A.uti", "upper");
  EXPECT_EQ(common::ResolveChild(tmp.Path(), "A.uti"), tmp.Path() / "A.uti");
  EXPECT_EQ(common::ResolveChild(tmp.Path(), "a.UTI"), tmp.Path() / "A.uti"); // first in name order
}

TEST_F(HostPathTest, PlainFileNames) {
  EXPECT_TRUE(common::IsPlainFileName("spells.2da"));
  for (const char* bad : {"", ".", "..", "..\\x.2da", "sub/x.2da", "C:x.2da", "a\\b"}) {
    EXPECT_FALSE(common::IsPlainFileName(bad)) << bad;
  }
}

TEST_F(HostPathTest, IsBelowFollowsParentStepsAndLinks) {
  tmp.MakeFolder("game/override");
  tmp.MakeFolder("elsewhere");
  fs::create_directory_symlink(tmp.Path() / "elsewhere", tmp.Path() / "game" / "link");
  const fs::path game = tmp.Path() / "game";
  EXPECT_TRUE(common::IsBelow(game / "override" / "new.uti", game));
  EXPECT_TRUE(common::IsBelow(game, game));
  EXPECT_FALSE(common::IsBelow(game / ".." / "elsewhere", game));
  EXPECT_FALSE(common::IsBelow(game / "link" / "x", game));
}

} // namespace
