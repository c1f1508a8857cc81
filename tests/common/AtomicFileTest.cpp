/*
 * Checks AtomicFile on a real temporary folder and judges it by what is left on disk: the target's
 * bytes and permissions, and the number of entries in the folder. Writing goes either through
 * WriteWholeFile in one call, or through an object that is constructed, written to and committed,
 * where leaving the scope without Commit abandons the write. The leftover of a killed run is
 * imitated by noting a live object's temporary name, letting the object clean up, and then
 * creating a plain file under that name for RemoveStaleTemporaries to find.
 */
#include "common/AtomicFile.h"

#include "common/Errors.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using common::AtomicFile;
using testsupport::TempFolderTest;

// Counts direct entries only, without descending into folders. Names with a leading dot are
// counted too, so a temporary left beside the target raises the number.
size_t CountEntries(const fs::path& folder) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
  return n;
}

class AtomicFileTest : public TempFolderTest {};

TEST_F(AtomicFileTest, CommitReplacesContentAndKeepsPermissions) {
  const fs::path target = tmp.Write("table.2da", "old content");
  // The mode is set explicitly to 0640, so the later check compares with a known value instead of
  // whatever the umask gave.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  AtomicFile::WriteWholeFile(target, "new");
  EXPECT_EQ(tmp.Read("table.2da"), "new");
  EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(CountEntries(tmp.Path()), 1u);
}

TEST_F(AtomicFileTest, AbandonedWriteLeavesOldContentAndNoTemporary) {
  const fs::path target = tmp.Write("dialog.tlk", "original");
  {
    // The scope ends without Commit, so the destructor must remove the temporary; the checks on
    // the folder have to come after the closing brace.
    AtomicFile file(target);
    file.Write("half of the new");
    EXPECT_TRUE(fs::exists(file.TemporaryPath()));
  }
  EXPECT_EQ(tmp.Read("dialog.tlk"), "original");
  EXPECT_EQ(CountEntries(tmp.Path()), 1u);
}

TEST_F(AtomicFileTest, UncreatableTemporaryFailsNamingTheTargetAndTheSystemsReason) {
  // Serves as a plain file in the place of a parent folder for the second case, and is the single
  // entry counted at the end.
  tmp.Write("a-file", "x");
  const struct {
    fs::path target;
    const char* reason;
    std::errc code;
  } cases[] = {
      {tmp.Path() / "missing-folder" / "file.gff", "No such file or directory", std::errc::no_such_file_or_directory},
      {tmp.Path() / "a-file" / "file.gff", "Not a directory", std::errc::not_a_directory},
  };
  for (const auto& c : cases) {
    try {
      AtomicFile::WriteWholeFile(c.target, "x");
      ADD_FAILURE() << c.target;
    } catch (const common::EFileCreateError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot create file " + c.target.string() + ": " + c.reason);
      EXPECT_EQ(e.Reason(), c.code);
    }
  }
  // A failed write must not create the missing parent folder on its way.
  EXPECT_FALSE(fs::exists(tmp.Path() / "missing-folder"));
  EXPECT_EQ(CountEntries(tmp.Path()), 1u);
}

// Names up to the file system's limit are legal; the temporary beside such a file must fit the same
// limit, stay recognisable for the clean-up, and cut a multi-byte character nowhere.
TEST_F(AtomicFileTest, FilesWithNamesUpToTheLimitAreWrittenThroughRecognisableTemporaries) {
  std::string accented;
  for (int i = 0; i < 125; ++i) accented += "\xC3\xA9"; // 250 bytes of two-byte characters
  // The names have 254, 255 and 250 bytes. A leading dot and the 21-byte tail leave at most 233
  // bytes for the target's name within 255, so each must be shortened. In the accented name 233 is
  // an odd length, which would end on the first half of a character.
  for (const std::string& name : {std::string(250, 'a') + ".2da", std::string(255, 'b'), accented}) {
    SCOPED_TRACE(name.size());
    const fs::path target = tmp.Path() / name;
    {
      AtomicFile file(target);
      const std::string temporary = file.TemporaryPath().filename().string();
      EXPECT_LE(temporary.size(), 255u);
      EXPECT_TRUE(AtomicFile::IsTemporaryName(temporary));
      EXPECT_EQ(temporary.rfind("." + name.substr(0, 20), 0), 0u) << "led by the target's name";
      // Index at which the 21-byte tail starts, so the byte before it is the last one kept of the
      // target's name. 0xC3 there would be a lead byte without its continuation.
      const size_t cut = temporary.size() - std::string_view(".abcd1234.kst-partial").size();
      EXPECT_NE(static_cast<unsigned char>(temporary[cut - 1]), 0xC3u) << "a character cut in two";
      file.Write("new");
      file.Commit();
    }
    EXPECT_EQ(testsupport::ReadFileBytes(target), "new");
  }
  EXPECT_EQ(CountEntries(tmp.Path()), 3u);
}

TEST_F(AtomicFileTest, TheCleanUpRemovesLongNamedLeftoversAndKeepsThePlayersFiles) {
  const std::string longName = std::string(250, 'a') + ".2da";
  fs::path leftover;
  {
    AtomicFile file(tmp.Path() / longName);
    leftover = file.TemporaryPath();
  }
  tmp.Write(leftover.filename().string(), "partial"); // as a killed run leaves it
  // Near misses that must survive: the leftover's own target, a name of full length, upper-case
  // letters in the eight-character part, nothing between the two leading dots, and a name with
  // neither leading dot nor eight-character part.
  const std::vector<std::string> players = {longName, std::string(255, 'c'), ".a.2da.ABCD1234.kst-partial",
                                            "..abcd1234.kst-partial", "a.2da.kst-partial"};
  for (const std::string& name : players) tmp.Write(name, "player's");
  EXPECT_EQ(AtomicFile::RemoveStaleTemporaries(tmp.Path()), 1);
  EXPECT_FALSE(fs::exists(leftover));
  for (const std::string& name : players) EXPECT_EQ(tmp.Read(name), "player's") << name;
}

TEST_F(AtomicFileTest, FailedRenameKeepsTargetAndRemovesTemporary) {
  // A folder in the target's place makes the rename fail after the data was written.
  const fs::path target = tmp.MakeFolder("busy.2da");
  tmp.Write("busy.2da/inside", "x");
  EXPECT_THROW(AtomicFile::WriteWholeFile(target, "data"), common::EInOutError);
  EXPECT_TRUE(fs::is_directory(target));
  // Only busy.2da itself is counted, not the file inside it, so a second entry would be the
  // temporary.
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
  // Has the leading dot and the target's name like a real temporary, but another ending, so the
  // clean-up must pass it by.
  tmp.Write(".a.uti.notatemp", "keep");
  EXPECT_TRUE(AtomicFile::IsTemporaryName(leftover.filename().string()));
  EXPECT_FALSE(AtomicFile::IsTemporaryName("a.uti"));
  EXPECT_EQ(AtomicFile::RemoveStaleTemporaries(tmp.Path()), 1);
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_TRUE(tmp.Exists(".a.uti.notatemp"));
}

} // namespace
