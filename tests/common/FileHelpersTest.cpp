#include "common/FileHelpers.h"

#include "common/AtomicFile.h"
#include "common/Errors.h"
#include "common/FileSystem.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using testsupport::TempFolderTest;

class FileHelpersTest : public TempFolderTest {
protected:
  common::THostFileSystem files;
};

TEST_F(FileHelpersTest, FolderExistsIsFalseForAFile) {
  tmp.Write("file", "x");
  EXPECT_TRUE(common::FolderExists(tmp.Path()));
  EXPECT_FALSE(common::FolderExists(tmp.Path() / "file"));
  EXPECT_FALSE(common::FolderExists(tmp.Path() / "missing"));
  EXPECT_FALSE(common::FolderExists(""));
}

TEST_F(FileHelpersTest, CreateFolderPathCreatesAllParentsAndRefusesEmpty) {
  common::CreateFolderPath(tmp.Path() / "a" / "b" / "c");
  EXPECT_TRUE(fs::is_directory(tmp.Path() / "a" / "b" / "c"));
  EXPECT_NO_THROW(common::CreateFolderPath(tmp.Path() / "a"));
  try {
    common::CreateFolderPath("");
    ADD_FAILURE();
  } catch (const common::ERunTimeError& e) {
    EXPECT_STREQ(e.what(), "Unable to create directory");
  }
}

TEST_F(FileHelpersTest, ClearReadOnlyAddsOwnerWriteOnly) {
  const fs::path file = tmp.Write("ro.2da", "x");
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
  EXPECT_TRUE(common::IsReadOnly(file));
  common::ClearReadOnly(file);
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_NO_THROW(common::ClearReadOnly(tmp.Path() / "missing"));
}

TEST_F(FileHelpersTest, CopyFileContentsLeavesExactlyTheSourceBytes) {
  const fs::path source = tmp.Write("src", std::string("ab\0c", 4));
  const fs::path dest = tmp.Write("dst", "a much longer old content");
  common::CopyFileContents(source, dest);
  EXPECT_EQ(tmp.Read("dst"), std::string("ab\0c", 4));
}

TEST_F(FileHelpersTest, CopyFileContentsFromMissingSourceFailsAndKeepsDestination) {
  const fs::path dest = tmp.Write("dst", "keep");
  try {
    common::CopyFileContents(tmp.Path() / "missing", dest);
    ADD_FAILURE();
  } catch (const common::EFileOpenError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file " + (tmp.Path() / "missing").string());
  }
  EXPECT_EQ(tmp.Read("dst"), "keep");
}

TEST_F(FileHelpersTest, AFileThatCannotBeReadWholeKeepsTheSystemsReason) {
  tmp.MakeFolder("folder");
  const struct {
    const char* name;
    std::errc reason;
  } cases[] = {{"missing", std::errc::no_such_file_or_directory}, {"folder", std::errc::is_a_directory}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = tmp.Path() / c.name;
    try {
      common::ReadWholeFile(path);
      ADD_FAILURE() << "read";
    } catch (const common::EFileOpenError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot open file " + path.string());
      EXPECT_EQ(e.Reason(), c.reason);
    }
  }
}

// The head of a file is what tells its format: a short file gives what it has, and what is no regular
// file is refused at once. A named pipe without a writer would block an ordinary open for ever.
TEST_F(FileHelpersTest, ReadFileHeadReadsARegularFileOnlyAndNeverWaits) {
  tmp.Write("long", "MOD V1.0 and more");
  tmp.Write("short", "MO");
  tmp.MakeFolder("folder");
  ASSERT_EQ(::mkfifo((tmp.Path() / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(common::ReadFileHead(tmp.Path() / "long", 8), "MOD V1.0");
  EXPECT_EQ(common::ReadFileHead(tmp.Path() / "short", 8), "MO");
  const struct {
    const char* name;
    std::errc reason;
  } refused[] = {{.name = "pipe", .reason = std::errc::invalid_argument},
                 {.name = "folder", .reason = std::errc::is_a_directory},
                 {.name = "missing", .reason = std::errc::no_such_file_or_directory}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    const fs::path path = tmp.Path() / c.name;
    try {
      common::ReadFileHead(path, 8);
      ADD_FAILURE() << "read";
    } catch (const common::EFileOpenError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot open file " + path.string());
      EXPECT_EQ(e.Reason(), c.reason);
    }
  }
}

TEST_F(FileHelpersTest, LinkSoleNameKeepsTheOldContentThroughAReplacement) {
  const fs::path file = tmp.Write("game/a.tlk", "old");
  const fs::path kept = tmp.MakeFolder("copies") / "k";
  ASSERT_TRUE(files.LinkSoleName(file, kept));
  common::AtomicFile::WriteWholeFile(file, "new");
  EXPECT_EQ(tmp.Read("copies/k"), "old");
  EXPECT_EQ(tmp.Read("game/a.tlk"), "new");
}

// A file reachable through another name may still change through it, so it is never linked.
TEST_F(FileHelpersTest, LinkSoleNameRefusesAFileWithAnotherName) {
  const fs::path file = tmp.Write("a.tlk", "old");
  tmp.MakeFolder("copies");
  fs::create_hard_link(file, tmp.Path() / "second");
  fs::create_symlink(file, tmp.Path() / "link");
  for (const char* name : {"a.tlk", "link"}) {
    EXPECT_FALSE(files.LinkSoleName(tmp.Path() / name, tmp.Path() / "copies" / name)) << name;
    EXPECT_FALSE(tmp.Exists(std::string("copies/") + name)) << name;
  }
}

// A kept copy outlives every later change of its file: a rename over the file leaves a second name
// untouched, and a file that could still change in place through a name of its own is copied instead.
// The kept copy is no other name to the journal, which links the file again before replacing it.
TEST_F(FileHelpersTest, KeepUnalteredCopyOutlivesTheChangesOfItsFile) {
  const fs::path sole = tmp.Write("game/sole.2da", "sole");
  const fs::path shared = tmp.Write("game/shared.2da", "shared");
  fs::create_hard_link(shared, tmp.Path() / "elsewhere");
  tmp.MakeFolder("backup");
  tmp.MakeFolder("copies");
  files.KeepUnalteredCopy(sole, tmp.Path() / "backup" / "sole.2da", common::TFolderSync::Now);
  files.KeepUnalteredCopy(shared, tmp.Path() / "backup" / "shared.2da", common::TFolderSync::Now);
  // The kept copies are the file system's own: another one takes the second name for another name.
  EXPECT_FALSE(common::THostFileSystem().LinkSoleName(sole, tmp.Path() / "copies" / "elsewhere"));
  EXPECT_TRUE(files.LinkSoleName(sole, tmp.Path() / "copies" / "sole"));
  EXPECT_FALSE(files.LinkSoleName(shared, tmp.Path() / "copies" / "shared"));

  common::AtomicFile::WriteWholeFile(sole, "new");
  std::ofstream(tmp.Path() / "elsewhere", std::ios::binary | std::ios::trunc) << "changed in place";
  EXPECT_EQ(tmp.Read("backup/sole.2da"), "sole");
  EXPECT_EQ(tmp.Read("copies/sole"), "sole");
  EXPECT_EQ(tmp.Read("backup/shared.2da"), "shared");
  EXPECT_EQ(tmp.Read("game/shared.2da"), "changed in place");

  // A file never replaced in the end has its kept copy separated from it, out of reach of a later
  // write in place.
  const fs::path unchanged = tmp.Write("game/unchanged.2da", "unchanged");
  files.KeepUnalteredCopy(unchanged, tmp.Path() / "backup" / "unchanged.2da", common::TFolderSync::Now);
  files.SeparateKeptCopies();
  std::ofstream(unchanged, std::ios::binary | std::ios::trunc) << "changed in place";
  EXPECT_EQ(tmp.Read("backup/unchanged.2da"), "unchanged");
  EXPECT_EQ(tmp.Read("backup/sole.2da"), "sole");
}

} // namespace
