#include "common/AtomicFile.h"

#include "common/Errors.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using common::AtomicFile;
using testsupport::TempFolderTest;

size_t CountEntries(const fs::path& folder) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
  return n;
}

class AtomicFileTest : public TempFolderTest {};

TEST_F(AtomicFileTest, CommitReplacesContentAndKeepsPermissions) {
  const fs::path target = tmp.Write("table.2da", "old content");
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  AtomicFile::WriteWholeFile(target, "new");
  EXPECT_EQ(tmp.Read("table.2da"), "new");
  EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(CountEntries(tmp.Path()), 1u);
}

TEST_F(AtomicFileTest, AbandonedWriteLeavesOldContentAndNoTemporary) {
  const fs::path target = tmp.Write("dialog.tlk", "original");
  {
    AtomicFile file(target);
    file.Write("half of the new");
    EXPECT_TRUE(fs::exists(file.TemporaryPath()));
  }
  EXPECT_EQ(tmp.Read("dialog.tlk"), "original");
  EXPECT_EQ(CountEntries(tmp.Path()), 1u);
}

TEST_F(AtomicFileTest, UncreatableTemporaryFailsWithCreateError) {
  const fs::path target = tmp.Path() / "missing-folder" / "file.gff";
  try {
    AtomicFile::WriteWholeFile(target, "x");
    ADD_FAILURE();
  } catch (const common::EFileCreateError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create file " + target.string());
  }
  EXPECT_FALSE(fs::exists(target.parent_path()));
}

TEST_F(AtomicFileTest, FailedRenameKeepsTargetAndRemovesTemporary) {
  // A folder in the target's place makes the rename fail after the data was written.
  const fs::path target = tmp.MakeFolder("busy.2da");
  tmp.Write("busy.2da/inside", "x");
  EXPECT_THROW(AtomicFile::WriteWholeFile(target, "data"), common::EInOutError);
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EQ(CountEntries(tmp.Path()), 1u);
}

TEST_F(AtomicFileTest, StaleTemporariesAreRecognisedAndRemoved) {
  const fs::path target = tmp.Write("a.uti", "x");
  fs::path leftover;
  {
    AtomicFile file(target);
    leftover = file.TemporaryPath();
  }
  // A temporary name left by a killed run:
  tmp.Write(leftover.filename().string(), "partial");
  tmp.Write(".a.uti.notatemp", "keep");
  EXPECT_TRUE(AtomicFile::IsTemporaryName(leftover.filename().string()));
  EXPECT_FALSE(AtomicFile::IsTemporaryName("a.uti"));
  EXPECT_EQ(AtomicFile::RemoveStaleTemporaries(tmp.Path()), 1);
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_TRUE(tmp.Exists(".a.uti.notatemp"));
}

} // namespace
