#include "common/FolderListings.h"

#include "common/FileSystem.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using testsupport::TempFolderTest;

class FolderListingsTest : public TempFolderTest {
protected:
  common::THostFileSystem files;
};

// A listing taken once must follow what the run itself creates and deletes afterwards, or a file the
// run has just written would be written again under a second spelling.
TEST_F(FolderListingsTest, AListedFolderFollowsTheRunsOwnCreationsAndDeletions) {
  tmp.Write("override/B.uti", "b");
  const common::TKeptListings listings(files);
  const auto folder = tmp.Path() / "override";
  EXPECT_EQ(files.ResolveChild(folder, "new.UTC"), folder / "new.UTC"); // lists the folder

  files.ReplaceWholeFile(folder / "New.utc", "n");
  EXPECT_EQ(files.ResolveChild(folder, "NEW.utc"), folder / "New.utc");
  files.CreateFolderPath(folder / "Sub" / "Deeper");
  EXPECT_EQ(files.ResolveChild(folder, "sub"), folder / "Sub");
  files.ReplaceWholeFile(folder / "b.UTI", "second spelling");
  EXPECT_EQ(files.ResolveChild(folder, "B.Uti"), folder / "B.uti"); // first in name order

  files.DeleteFileOrThrow(folder / "New.utc");
  EXPECT_EQ(files.ResolveChild(folder, "NEW.utc"), folder / "NEW.utc");
  files.DeleteFileOrThrow(folder / "B.uti");
  EXPECT_EQ(files.ResolveChild(folder, "B.Uti"), folder / "b.UTI");
}

TEST_F(FolderListingsTest, WithoutAScopeEveryLookupSeesTheFolderAsItIsNow) {
  const auto folder = tmp.Path();
  EXPECT_EQ(files.ResolveChild(folder, "dialog.tlk"), folder / "dialog.tlk");
  tmp.Write("Dialog.TLK", "written by another program");
  EXPECT_EQ(files.ResolveChild(folder, "dialog.tlk"), folder / "Dialog.TLK");
}

// The listings are the file system object's own: a run's kept listing is seen by no other file system,
// and a new scope starts from the folder as it is then.
TEST_F(FolderListingsTest, EveryScopeStartsFromTheFolderAsItIsThen) {
  const auto folder = tmp.Path();
  common::THostFileSystem other;
  {
    const common::TKeptListings listings(files);
    EXPECT_EQ(files.ResolveChild(folder, "dialog.tlk"), folder / "dialog.tlk");
    tmp.Write("Dialog.TLK", "written by another program while the run holds the folder");
    EXPECT_EQ(other.ResolveChild(folder, "dialog.tlk"), folder / "Dialog.TLK");
    EXPECT_EQ(common::HostFileSystem().ResolveChild(folder, "dialog.tlk"), folder / "Dialog.TLK");
  }
  tmp.Write("Dialog.TLK", "written between two runs");
  const common::TKeptListings listings(files);
  EXPECT_EQ(files.ResolveChild(folder, "dialog.tlk"), folder / "Dialog.TLK");
}

} // namespace
