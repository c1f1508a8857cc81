#include "common/FolderMirror.h"

#include "common/AtomicFile.h"
#include "common/Errors.h"
#include "common/FileHelpers.h"
#include "common/FolderLocks.h"
#include "common/HostPath.h"
#include "common/ScratchFolder.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TreeSnapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::TreeSnapshot;

// A real game folder with a folder and a file of each letter case, a link that stays inside it and
// one that leads out to a folder of the player's; a mirror of it in a scratch folder.
class FolderMirrorTest : public testsupport::TempFolderTest {
protected:
  void SetUp() override {
    tmp.Write("game/Dialog.tlk", "talk table");
    tmp.Write("game/Override/a.2da", "table");
    tmp.Write("game/Override/untouched.uti", "item");
    tmp.Write("elsewhere/b.2da", "outside table");
    tmp.Write("data/mod.uti", "the mod's item");
    fs::create_directory_symlink(tmp.Path() / "elsewhere", game / "out");
    fs::create_symlink("Override/a.2da", game / "alias.2da");
    before = TreeSnapshot(tmp.Path());
    root = mirror.MirrorOf(game);
  }

  fs::path game = tmp.Path() / "game";
  common::ScratchFolder scratch{"kestrun-mirror-test-"};
  common::FolderMirror mirror{scratch.Path()};
  fs::path root;
  std::map<std::string, std::string> before;
};

TEST_F(FolderMirrorTest, BringsOverWhatARunTouchesAndLeavesTheRealFolderAlone) {
  {
    common::TMirrorFileSystem files(mirror);
    EXPECT_EQ(files.ResolveChild(root, "dialog.tlk"), root / "Dialog.tlk");
    EXPECT_EQ(files.ReadWholeFile(root / "Dialog.tlk"), "talk table");
    const fs::path table = files.ResolveBelow(root, "override\\A.2DA");
    EXPECT_EQ(table, root / "Override" / "a.2da");
    files.ReplaceWholeFile(table, "changed table");
    files.ReplaceWholeFile(root / "Override" / "new.uti", "new item");
    files.CreateFolderPath(root / "modules" / "sub");

    files.DeleteFileOrThrow(root / "Dialog.tlk");
    EXPECT_FALSE(files.FileExists(root / "Dialog.tlk")) << "a file the run deleted is not brought back";
    EXPECT_FALSE(files.FileExists(files.ResolveChild(root, "DIALOG.TLK")));

    // A link that stays inside is what it leads to; writing it leaves its target alone.
    EXPECT_EQ(files.ReadWholeFile(root / "alias.2da"), "table");
    files.ReplaceWholeFile(root / "alias.2da", "through the alias");
    EXPECT_EQ(files.ReadWholeFile(table), "changed table");
    EXPECT_TRUE(files.ResolveInside(root, "alias.2da"));

    // A link that leads out is refused by the containment rule, as the real one is, and reading
    // through it still finds the player's files.
    EXPECT_FALSE(files.ResolveInside(game, "out/b.2da"));
    EXPECT_FALSE(files.ResolveInside(root, "out/b.2da"));
    EXPECT_EQ(files.ReadWholeFile(files.ResolveBelow(root, "out/B.2DA")), "outside table");
    files.ReplaceWholeFile(root / "out" / "b.2da", "written through the link");
  }
  EXPECT_EQ(TreeSnapshot(tmp.Path()), before);
  EXPECT_FALSE(fs::exists(root / "Override" / "untouched.uti")) << "only what the run touched is copied";
  EXPECT_EQ(testsupport::ReadFileBytes(root / "Override" / "a.2da"), "changed table");
  EXPECT_TRUE(fs::is_directory(root / "modules" / "sub"));
  const std::vector<fs::path> broughtOver = mirror.BroughtOver();
  for (const fs::path& path : {root / "Dialog.tlk", root / "Override", root / "Override" / "a.2da"}) {
    EXPECT_NE(std::find(broughtOver.begin(), broughtOver.end(), path), broughtOver.end()) << path;
  }
  EXPECT_EQ(mirror.RealText("Updated " + root.string() + "/Override/a.2da."),
            "Updated " + game.string() + "/Override/a.2da.");
}

TEST_F(FolderMirrorTest, WritesThatWouldReachARealFolderAreRefused) {
  fs::permissions(game / "Override" / "a.2da", fs::perms::owner_write, fs::perm_options::remove);
  before = TreeSnapshot(tmp.Path());
  common::TMirrorFileSystem files(mirror);
  const struct {
    const char* name;
    std::function<void()> write;
  } cases[] = {
      {"a replacement in the game folder", [&] { files.ReplaceWholeFile(game / "Dialog.tlk", "x"); }},
      {"a path that climbs out of the mirror",
       [&] { files.ReplaceWholeFile(root / fs::relative(game / "new.uti", root), "x"); }},
      {"a deletion", [&] { files.DeleteFileOrThrow(game / "Override" / "untouched.uti"); }},
      {"a new folder", [&] { files.CreateFolderPath(game / "modules"); }},
      {"a permission change", [&] { files.ClearReadOnly(game / "Override" / "a.2da"); }},
      {"a write through a link of the game", [&] { files.ReplaceWholeFile(game / "out" / "c.2da", "x"); }},
      {"a lock file",
       [&] {
         common::FolderLocks locks(".lock");
         files.LockFolder(locks, game / "Override");
       }},
      {"stale temporaries removed", [&] { files.RemoveStaleTemporaries(game); }},
      {"a write into the data folder", [&] { files.ReplaceWholeFile(tmp.Path() / "data" / "x", "x"); }},
      // Never mounted nor named: a step that reaches a real path on its own is refused all the same.
      {"a write into a folder the run never chose",
       [&] { files.ReplaceWholeFile(tmp.Path() / "elsewhere" / "b.2da", "x"); }},
      {"a removal of a folder the run never chose", [&] { files.RemoveEntryIfPresent(tmp.Path() / "elsewhere"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(c.write(), common::EInOutError);
    EXPECT_EQ(TreeSnapshot(tmp.Path()), before);
  }
}

// The dry run's file system refuses by itself: what it may change is fixed by the
// object the run is given, whatever path a step names and through any link.
TEST_F(FolderMirrorTest, TheMirrorsFileSystemRefusesEveryChangeOutsideItsScratchFolder) {
  fs::permissions(game / "Override" / "a.2da", fs::perms::owner_write, fs::perm_options::remove);
  fs::create_directory_symlink(tmp.Path() / "elsewhere", scratch.Path() / "leads-out");
  before = TreeSnapshot(tmp.Path());
  common::TMirrorFileSystem files(mirror);
  const struct {
    const char* name;
    std::function<void()> write;
  } cases[] = {
      {"a replacement in the game folder", [&] { files.ReplaceWholeFile(game / "Dialog.tlk", "x"); }},
      {"a path that climbs out of the mirror",
       [&] { files.ReplaceWholeFile(root / fs::relative(game / "new.uti", root), "x"); }},
      {"a deletion", [&] { files.DeleteFileOrThrow(game / "Override" / "untouched.uti"); }},
      {"a new folder", [&] { files.CreateFolderPath(game / "modules"); }},
      {"a permission change", [&] { files.ClearReadOnly(game / "Override" / "a.2da"); }},
      {"a write through a link of the game", [&] { files.ReplaceWholeFile(game / "out" / "c.2da", "x"); }},
      {"a write through a link of the scratch folder",
       [&] { files.ReplaceWholeFile(scratch.Path() / "leads-out" / "c.2da", "x"); }},
      {"stale temporaries removed", [&] { files.RemoveStaleTemporaries(game); }},
      {"a removal of a folder the run never chose", [&] { files.RemoveEntryIfPresent(tmp.Path() / "elsewhere"); }},
      {"a record appended to a real file", [&] { files.OpenAppending(game / "journal.txt"); }},
      {"a kept copy in the data folder",
       [&] { files.KeepUnalteredCopy(root / "Dialog.tlk", tmp.Path() / "data" / "x", common::TFolderSync::Now); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(c.write(), common::EInOutError);
    EXPECT_EQ(TreeSnapshot(tmp.Path()), before);
  }
  // Inside the mirror, what it reads is brought over first and what it changes stays there.
  files.ReplaceWholeFile(root / "Override" / "a.2da", files.ReadWholeFile(root / "Dialog.tlk") + " patched");
  EXPECT_EQ(files.ReadWholeFile(root / "Override" / "a.2da"), "talk table patched");
  EXPECT_TRUE(files.RemoveEntryIfPresent(root / "Override" / "untouched.uti"));
  EXPECT_EQ(files.List(root / "Override"), std::vector<std::string>{"a.2da"});
  EXPECT_EQ(TreeSnapshot(tmp.Path()), before);
}

} // namespace
