/*
 * Folders are remembered for numbered games in a small file, then read back under good and bad
 * conditions. Each step uses a new object, so whatever is found again must have passed through the
 * file. Notes handed to the callback are collected, so the tests can tell a silent miss from a
 * reported one.
 */
#include "common/RememberedGameFolders.h"

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

class RememberedGameFoldersTest : public testsupport::TempFolderTest {
protected:
  // The "kestrun" folder does not exist at first, so remembering has to create it.
  common::TRememberedGameFolders Folders() const { return common::TRememberedGameFolders(tmp.Path() / "kestrun/f"); }
  std::optional<fs::path> Folder(int32_t game) {
    return Folders().Folder(game, [this](const std::string& line) { notes.push_back(line); });
  }
  Lines notes;
};

// Each game keeps its own folder; remembering one keeps the other's, and a folder that went away is not offered.
TEST_F(RememberedGameFoldersTest, EachGameKeepsItsLastFolder) {
  EXPECT_FALSE(Folder(1).has_value()); // no file yet
  tmp.MakeFolder("one");
  tmp.MakeFolder("two");
  Folders().Remember(1, tmp.Path() / "two");
  Folders().Remember(2, tmp.Path() / "two");
  Folders().Remember(1, tmp.Path() / "one");
  EXPECT_EQ(Folder(1), tmp.Path() / "one");
  EXPECT_EQ(Folder(2), tmp.Path() / "two");
  EXPECT_FALSE(Folder(3).has_value());
  // A missing file and a game without an entry are ordinary states and leave no note.
  EXPECT_EQ(notes, Lines{});

  fs::remove(tmp.Path() / "two");
  EXPECT_FALSE(Folder(2).has_value());
  EXPECT_EQ(notes, Lines{"Remembered game folder " + (tmp.Path() / "two").string() + " is missing, ignored"});
}

// What another hand left in the file: too large, a relative folder, lines of no game.
TEST_F(RememberedGameFoldersTest, ABadFileOffersNothing) {
  tmp.MakeFolder("one");
  tmp.Write("kestrun/f", "junk\ngame2=relative\n\n");
  EXPECT_FALSE(Folder(1).has_value());
  EXPECT_FALSE(Folder(2).has_value());
  // Remembering must still work on top of a file with unusable lines.
  Folders().Remember(1, tmp.Path() / "one");
  EXPECT_EQ(Folder(1), tmp.Path() / "one");

  tmp.Write("kestrun/f", std::string(common::TRememberedGameFolders::kMaxFileSize + 1, 'x'));
  // The lookups above may have left notes, and only the one about the size is to be counted.
  notes.clear();
  EXPECT_FALSE(Folder(1).has_value());
  EXPECT_EQ(notes.size(), 1u);
}

TEST_F(RememberedGameFoldersTest, TheFileIsInTheUsersConfigurationFolder) {
  // HOME stays set for both halves. The inner braces end the first XDG_CONFIG_HOME setting before
  // the second begins, and without that variable the path falls back to ".config" below HOME.
  const testsupport::ScopedEnvironment home("HOME", "/home/player");
  {
    const testsupport::ScopedEnvironment config("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(common::TRememberedGameFolders::DefaultFile(), fs::path("/cfg/kestrun/game-folders"));
  }
  const testsupport::ScopedEnvironment config("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(common::TRememberedGameFolders::DefaultFile(), fs::path("/home/player/.config/kestrun/game-folders"));
}

} // namespace
