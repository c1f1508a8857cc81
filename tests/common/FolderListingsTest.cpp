#include "common/FolderListings.h"

#include "common/AtomicFile.h"
#include "common/FileHelpers.h"
#include "common/HostPath.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

using testsupport::TempFolderTest;

class FolderListingsTest : public TempFolderTest {};

// A listing taken once must follow what the run itself creates and deletes afterwards, or a file the
// run has just written would be written again under a second spelling.
TEST_F(FolderListingsTest, AListedFolderFollowsTheRunsOwnCreationsAndDeletions) {
  tmp.Write("override/B.uti", "b");
  const common::FolderListingScope listings;
  const auto folder = tmp.Path() / "override";
  EXPECT_EQ(common::ResolveChild(folder, "new.UTC"), folder / "new.UTC"); // lists the folder

  common::AtomicFile::WriteWholeFile(folder / "New.utc", "n");
  EXPECT_EQ(common::ResolveChild(folder, "NEW.utc"), folder / "New.utc");
  common::CreateFolderPath(folder / "Sub" / "Deeper");
  EXPECT_EQ(common::ResolveChild(folder, "sub"), folder / "Sub");
  common::AtomicFile::WriteWholeFile(folder / "b.UTI", "second spelling");
  EXPECT_EQ(common::ResolveChild(folder, "B.Uti"), folder / "B.uti"); // first in name order

  common::DeleteFileOrThrow(folder / "New.utc");
  EXPECT_EQ(common::ResolveChild(folder, "NEW.utc"), folder / "NEW.utc");
  common::DeleteFileOrThrow(folder / "B.uti");
  EXPECT_EQ(common::ResolveChild(folder, "B.Uti"), folder / "b.UTI");
}

TEST_F(FolderListingsTest, WithoutAScopeEveryLookupSeesTheFolderAsItIsNow) {
  const auto folder = tmp.Path();
  EXPECT_EQ(common::ResolveChild(folder, "dialog.tlk"), folder / "dialog.tlk");
  tmp.Write("Dialog.TLK", "written by another program");
  EXPECT_EQ(common::ResolveChild(folder, "dialog.tlk"), folder / "Dialog.TLK");
}

TEST_F(FolderListingsTest, EveryScopeStartsFromTheFolderAsItIsThen) {
  const auto folder = tmp.Path();
  {
    const common::FolderListingScope listings;
    EXPECT_EQ(common::ResolveChild(folder, "dialog.tlk"), folder / "dialog.tlk");
  }
  tmp.Write("Dialog.TLK", "written between two runs");
  const common::FolderListingScope listings;
  EXPECT_EQ(common::ResolveChild(folder, "dialog.tlk"), folder / "Dialog.TLK");
}

} // namespace
