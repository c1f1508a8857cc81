/*
 * Archives are built in memory, written to a temporary folder and unpacked with the function under
 * test. One test compares the unpacked tree with the entries that went in. Another feeds archives
 * that must be refused, and checks the reported fault as well as the folders around the target.
 * The last test covers recognising an archive by its name alone.
 */
#include "common/ModArchive.h"

#include "tests/support/ArchiveBuilder.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TreeSnapshot.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::ArchiveEntry;
using Kind = testsupport::ArchiveEntry::Kind;

// An archive is unpacked into "out"; everything else below the test's folder must stay as it was.
class ModArchiveTest : public testsupport::TempFolderTest {
protected:
  // "beside" is a neighbour of the unpack target. Its content is compared before and after, so a
  // write that leaves "out" shows up.
  void SetUp() override {
    tmp.MakeFolder("out");
    tmp.Write("beside/keep.txt", "kept");
  }
  fs::path Out() const { return tmp.Path() / "out"; }
};

// The length 12 is given because the text holds a zero byte that would otherwise end it: 8
// characters, a line end, the zero, 0xFF and the literal's own closing zero. The entry therefore
// fails if bytes are treated as text. The readme covers a file with no content.
const std::vector<ArchiveEntry> kMod = {
    {.Name = "My Mod/", .Type = Kind::Folder},
    {.Name = "My Mod/Data/changes.ini", .Bytes = "[Settings]\n"},
    {.Name = "My Mod/Data/Sub/file.2da", .Bytes = std::string("2DA V2.0\n\0\xff", 12)},
    {.Name = "My Mod/readme.txt", .Bytes = ""},
};

TEST_F(ModArchiveTest, EveryKindUnpacksItsFilesAndFoldersAsTheyAre) {
  const struct {
    const char* name;
    std::function<std::string(const std::vector<ArchiveEntry>&)> build;
  } kinds[] = {
      {.name = "zip", .build = testsupport::ZipOf},
      {.name = "7z", .build = testsupport::SevenZipOf},
      {.name = "rar", .build = testsupport::RarOf},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const fs::path archive = tmp.Write(std::string("mod.") + kind.name, kind.build(kMod));
    // Each kind gets a target of its own, so files left by one kind cannot satisfy the checks of
    // the next.
    const fs::path out = tmp.MakeFolder(std::string("out-") + kind.name);
    common::UnpackModArchive(archive, out);
    for (const ArchiveEntry& entry : kMod) {
      if (entry.Type == Kind::Folder) {
        EXPECT_TRUE(fs::is_directory(out / entry.Name)) << entry.Name;
      } else {
        EXPECT_EQ(testsupport::ReadFileBytes(out / entry.Name), entry.Bytes) << entry.Name;
      }
    }
  }
}

TEST_F(ModArchiveTest, HostileOrDamagedArchivesAreRefusedAndNothingLandsOutside) {
  const std::string big(3 << 20, '\0');
  std::string text;
  // The numbers keep changing (0, 856, 703, ...), so the text compresses badly and the packed data
  // reaches well past the cut at 200 bytes.
  for (int i = 0; i < 2000; ++i) text += std::to_string(i * 7919 % 1009) + ",";
  // Cut inside the first file's data.
  std::string truncated = testsupport::ZipOf({{.Name = "a.txt", .Bytes = text}, {.Name = "b.txt", .Bytes = "b"}});
  // A zip keeps its directory of entries at the end, so the cut removes that too.
  truncated.resize(200);
  std::string corrupted = testsupport::SevenZipOf({{.Name = "a.txt", .Bytes = std::string(4000, 'x')}});
  // The XOR changes each byte it touches. The first and last 40 bytes stay as they were, so the 7z
  // signature at the start is still there and the damage is met only further in.
  for (size_t at = 40; at < corrupted.size() - 40; ++at) corrupted[at] = static_cast<char>(corrupted[at] ^ 0x5A);
  std::vector<ArchiveEntry> many;
  // Twelve files of one byte each are one byte more than the total limit of 11 and two entries
  // more than the entry limit of 10 used below.
  for (int i = 0; i < 12; ++i) many.push_back({.Name = "f" + std::to_string(i), .Bytes = "x"});
  // The paths are chosen so that a followed one would hit a place checked below. From "out",
  // "Mod/../../escaped.txt" leads to "escaped.txt" in the test's folder. The link "Mod/link" would
  // lead to "beside", so the entry after it would overwrite "keep.txt".
  const struct {
    const char* name;
    std::string bytes;
    common::TArchiveFault fault;
    // A case that names no limits runs with the default ones.
    common::TArchiveLimits limits = {};
  } cases[] = {
      {.name = "a parent step",
       .bytes = testsupport::ZipOf({{.Name = "../escaped.txt", .Bytes = "x"}}),
       .fault = common::TArchiveFault::UnsafePath},
      {.name = "a parent step inside the path",
       .bytes = testsupport::SevenZipOf({{.Name = "Mod/../../escaped.txt", .Bytes = "x"}}),
       .fault = common::TArchiveFault::UnsafePath},
      {.name = "a parent step behind backslashes",
       .bytes = testsupport::ZipOf({{.Name = "Mod\\..\\..\\escaped.txt", .Bytes = "x"}}),
       .fault = common::TArchiveFault::UnsafePath},
      {.name = "an absolute path",
       .bytes = testsupport::ZipOf({{.Name = (tmp.Path() / "beside/escaped.txt").string(), .Bytes = "x"}}),
       .fault = common::TArchiveFault::UnsafePath},
      {.name = "a drive",
       .bytes = testsupport::RarOf({{.Name = "C:escaped.txt", .Bytes = "x"}}),
       .fault = common::TArchiveFault::UnsafePath},
      {.name = "a parent step in a rar",
       .bytes = testsupport::RarOf({{.Name = "../escaped.txt", .Bytes = "x"}}),
       .fault = common::TArchiveFault::UnsafePath},
      {.name = "a symbolic link",
       .bytes = testsupport::ZipOf({{.Name = "Mod/link", .Type = Kind::Symlink, .LinkTarget = "../../beside"},
                                    {.Name = "Mod/link/keep.txt", .Bytes = "overwritten"}}),
       .fault = common::TArchiveFault::Link},
      {.name = "a symbolic link in a 7z",
       .bytes = testsupport::SevenZipOf({{.Name = "link", .Type = Kind::Symlink, .LinkTarget = "/etc"}}),
       .fault = common::TArchiveFault::Link},
      {.name = "a fifo",
       .bytes = testsupport::SevenZipOf({{.Name = "pipe", .Type = Kind::Fifo}}),
       .fault = common::TArchiveFault::SpecialFile},
      {.name = "a bomb past the size limit",
       .bytes = testsupport::ZipOf({{.Name = "zeros.bin", .Bytes = big}}),
       .fault = common::TArchiveFault::TooLarge,
       .limits = {.MaxTotalBytes = 1 << 20}},
      {.name = "many small files past the size limit",
       .bytes = testsupport::SevenZipOf(many),
       .fault = common::TArchiveFault::TooLarge,
       .limits = {.MaxTotalBytes = 11}},
      {.name = "too many entries",
       .bytes = testsupport::ZipOf(many),
       .fault = common::TArchiveFault::TooManyEntries,
       .limits = {.MaxEntries = 10}},
      {.name = "an entry twice",
       .bytes = testsupport::ZipOf({{.Name = "a.txt", .Bytes = "1"}, {.Name = "a.txt", .Bytes = "2"}}),
       .fault = common::TArchiveFault::DuplicateEntry},
      {.name = "a truncated zip", .bytes = truncated, .fault = common::TArchiveFault::Unreadable},
      {.name = "a corrupted 7z", .bytes = corrupted, .fault = common::TArchiveFault::Unreadable},
      {.name = "not an archive", .bytes = "[Settings]\n", .fault = common::TArchiveFault::Unreadable},
      {.name = "an empty file", .bytes = "", .fault = common::TArchiveFault::Unreadable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is called .zip even when its bytes are a 7z or a rar, so the expected faults are
    // reached only if the kind is taken from the content.
    const fs::path archive = tmp.Write("hostile.zip", c.bytes);
    const auto before = testsupport::TreeSnapshot(tmp.Path() / "beside");
    try {
      // Returning normally is a failure in each of these cases. An exception of another type is
      // not caught here and fails the test as well.
      common::UnpackModArchive(archive, Out(), c.limits);
      ADD_FAILURE() << "unpacked";
    } catch (const common::EModArchiveError& refusal) {
      EXPECT_EQ(refusal.Fault(), c.fault) << refusal.what();
      // rfind with position 0 can match only at the very start, so this asks for the archive's
      // path as a prefix of the message.
      EXPECT_EQ(std::string(refusal.what()).rfind(archive.string() + ": ", 0), 0u) << refusal.what();
      // The tag carries the numeric value of the fault, so a fault with the value 3 must give "
      // (ARC-3)".
      EXPECT_EQ(refusal.LogTag(), " (ARC-" + std::to_string(static_cast<int>(c.fault)) + ")");
    }
    EXPECT_EQ(testsupport::TreeSnapshot(tmp.Path() / "beside"), before);
    EXPECT_FALSE(fs::exists(tmp.Path() / "escaped.txt"));
    EXPECT_FALSE(fs::exists(tmp.Path() / "beside/escaped.txt"));
    // A refusal may come after some entries were written, so "out" need not be empty, but it must
    // hold no link. symlink_status looks at the entry itself, not at what it points to.
    for (const auto& entry : fs::recursive_directory_iterator(Out())) {
      EXPECT_FALSE(fs::is_symlink(entry.symlink_status())) << entry.path();
    }
    // Leftovers would mix with the entries of the next case, so the target starts out empty each
    // time.
    fs::remove_all(Out());
    fs::create_directory(Out());
  }
}

TEST(ModArchiveNameTest, OnlyTheThreePublishedKindsAreArchives) {
  for (const char* name : {"mod.zip", "Mod.ZIP", "a/b.7z", "x.Rar"})
    EXPECT_TRUE(common::IsModArchiveName(name)) << name;
  // The last two names show that the extension needs a stem and a dot before it, and that a
  // trailing slash makes the name a folder's.
  for (const char* name : {"mod.tar", "changes.ini", "zip", "mod.zip/"}) {
    EXPECT_FALSE(common::IsModArchiveName(name)) << name;
  }
}

} // namespace
