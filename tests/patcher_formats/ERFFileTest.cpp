/*
 * Checks loading, changing and saving ERF, MOD and SAV archives on bytes made by ErfBuilder. An
 * archive without localized strings has a 160-byte header, 24 bytes per key, 8 per resource entry
 * and then the data, which is how the offsets in the expectations are worked out. Saved bytes are
 * compared with what the builder makes for the same content. Refused input must leave a loaded
 * archive as it was, and a failed save must do the same for the file on disk. The last test covers
 * resource type numbers and file names.
 */
#include "patcher/formats/UERFFile.h"

#include "patcher/formats/FileSignature.h"
#include "patcher/formats/ResourceTypes.h"
#include "tests/support/ErfBuilder.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kestrun::EERFError;
using kestrun::TERFFile;
using testsupport::ErfBuilder;
using testsupport::ErfResource;

constexpr uint16_t kUtc = 2027;
constexpr uint16_t kDlg = 2029;
constexpr uint16_t kNcs = 2010;

// Returned as a builder, so a test can add strings, a date or a type before Build. talk stands in
// the middle, so removing it makes k_hen move up one place.
ErfBuilder ThreeResources() {
  return ErfBuilder().Add("n_guard", kUtc, "guard bytes").Add("talk", kDlg, "dialog").Add("k_hen", kNcs, "script");
}

std::chrono::sys_days Day(int year, unsigned month, unsigned day) {
  return std::chrono::sys_days(std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day));
}

TERFFile Loaded(const std::string& bytes) {
  TERFFile archive;
  archive.LoadFromBytes(bytes);
  return archive;
}

class ERFFileTest : public testsupport::TempFolderTest {};

// Year and day come back as the raw header numbers, and loading does not count as a change. Find
// ignores letter case in the ResRef but wants the exact type.
TEST_F(ERFFileTest, LoadsHeaderKeysAndDataAndFindsByResRefInAnyCase) {
  TERFFile archive = Loaded(ThreeResources()
                                .Type("ERF ")
                                .BuildDate(103, 77)
                                .DescriptionStrRef(42)
                                .Localized(0, "English")
                                .Localized(2, "Deutsch")
                                .Build());
  EXPECT_EQ(archive.FileType(), "ERF ");
  EXPECT_EQ(archive.BuildYear(), 103u);
  EXPECT_EQ(archive.BuildDay(), 77u);
  EXPECT_EQ(archive.DescriptionStrRef(), 42u);
  const auto strings = archive.LocalizedStrings();
  ASSERT_EQ(strings.size(), 2u);
  EXPECT_EQ(strings[1].languageId, 2u);
  EXPECT_EQ(strings[1].text, "Deutsch");

  ASSERT_EQ(archive.Resources().size(), 3u);
  EXPECT_EQ(archive.Resources()[1].ResRef(), "talk");
  EXPECT_EQ(archive.Resources()[1].type, kDlg);
  EXPECT_EQ(archive.Resources()[1].data, "dialog");
  ASSERT_NE(archive.Find("N_GUARD", kUtc), nullptr);
  EXPECT_EQ(archive.Find("N_GUARD", kUtc)->data, "guard bytes");
  EXPECT_EQ(archive.Find("n_guard", kDlg), nullptr) << "the type is part of the key";
  EXPECT_FALSE(archive.Changed());
}

struct RoundTripCase {
  const char* name;
  std::string bytes;
};

// Saving an unchanged archive must not redate it or tidy it up: reserved bytes, types without a
// known extension, an empty text and a zero-size resource come back as read. sixteen_chars_ab
// fills the ResRef field to its last byte, so no zero ends it there.
TEST_F(ERFFileTest, UnchangedArchiveIsWrittenBackByteForByte) {
  const std::vector<RoundTripCase> cases = {
      {.name = "three resources", .bytes = ThreeResources().Build()},
      {.name = "localized strings", .bytes = ThreeResources().Localized(0, "A module").Localized(3, "").Build()},
      {.name = "description StrRef and reserved bytes",
       .bytes = ThreeResources().DescriptionStrRef(123456).Reserved("kept as read").Build()},
      {.name = "unknown resource types",
       .bytes = ErfBuilder().Add("mystery", 9999, "?").Add("other", 0xFFFF, "!!").Add("n_guard", kUtc, "x").Build()},
      {.name = "save game, empty and zero-size resources",
       .bytes = ErfBuilder().Type("SAV ").Add("empty", kUtc, "").Add("sixteen_chars_ab", kDlg, "d").Build()},
      {.name = "no resources", .bytes = ErfBuilder().Type("ERF ").Build()},
  };
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path in = tmp.Write("in.mod", c.bytes);
    TERFFile archive;
    archive.LoadFromFile(in);
    archive.SaveToFile(tmp.Path() / "out.mod");
    EXPECT_EQ(tmp.Read("out.mod"), c.bytes);
  }
}

struct BrokenCase {
  const char* name;
  std::string bytes;
  EERFError::TCode code;
  std::string message;
};

TEST_F(ERFFileTest, DamagedArchivesAreRefusedWithCodeAndMessageAndTheLoadedOneIsKept) {
  // The builder still writes the three data bytes while the entry points to 2147483632, so the
  // file is 160 + 24 + 8 + 3 = 195 bytes long.
  const ErfResource pastTheEnd{.resRef = "far", .type = kUtc, .data = "abc", .offset = 0x7FFFFFF0u, .size = {}};
  ErfResource overlapping{.resRef = "second", .type = kDlg, .data = "xyz", .offset = {}, .size = {}};
  const std::string good = ErfBuilder().Add("first", kUtc, "abcdef").Build();
  // good is 160 + 24 + 8 + 6 = 198 bytes. The second resource adds 24 + 8 bytes of tables before
  // the data, so the first's data runs from 224 to 230, and 227 lies three bytes before its end.
  overlapping.offset = static_cast<uint32_t>(good.size()) + 24 + 8 - 3; // inside the first's data
  // Sizes and ends must be worked out wider than 32 bits. The count 0x10000000 times 24 bytes is
  // 6442450944, and a key list at 4294967280 plus 24 bytes would wrap round to 8, inside the file.
  // One key and one data byte make 193 bytes, so a resource list of 8 bytes at 190 would end at
  // 198. The duplicate is found although Talk and tALK differ in case.
  const std::vector<BrokenCase> cases = {
      {"empty file", "", EERFError::kErrTypeMismatch, "Type mismatch. The file is not an ERF, MOD or SAV archive!"},
      {"a hak archive", ErfBuilder().Type("HAK ").Build(), EERFError::kErrTypeMismatch,
       "Type mismatch. The file is not an ERF, MOD or SAV archive!"},
      {"version 1.1", ErfBuilder().Version("V1.1").Build(), EERFError::kErrVersionMismatch,
       "Version mismatch. The file is not a V1.0 archive!"},
      {"header cut short", ErfBuilder().Build().substr(0, 100), EERFError::kErrTruncated,
       "Unexpected end of file while reading the archive header. The archive is truncated!"},
      {"entry count beyond the key list", ErfBuilder().Add("a", kUtc, "x").EntryCount(0x10000000u).Build(),
       EERFError::kErrTableOutOfRange,
       "The key list of the archive (6442450944 bytes at offset 160) lies beyond its end (193 bytes)."},
      {"key list offset out of range", ErfBuilder().Add("a", kUtc, "x").OffsetToKeys(0xFFFFFFF0u).Build(),
       EERFError::kErrTableOutOfRange,
       "The key list of the archive (24 bytes at offset 4294967280) lies beyond its end (193 bytes)."},
      {"resource list offset out of range", ErfBuilder().Add("a", kUtc, "x").OffsetToResources(190).Build(),
       EERFError::kErrTableOutOfRange,
       "The resource list of the archive (8 bytes at offset 190) lies beyond its end (193 bytes)."},
      {"language count beyond the localized strings", ErfBuilder().Localized(0, "abc").LanguageCount(2).Build(),
       EERFError::kErrTruncated,
       "Unexpected end of file while reading the localized strings. The archive is truncated!"},
      {"resource beyond the end", ErfBuilder().Add(pastTheEnd).Build(), EERFError::kErrResourceOutOfRange,
       "Resource far.utc (3 bytes at offset 2147483632) lies beyond the end of the archive (195 bytes)."},
      {"overlapping resources", ErfBuilder().Add("first", kUtc, "abcdef").Add(overlapping).Build(),
       EERFError::kErrOverlappingResources, "Resources first.utc and second.dlg overlap in the archive."},
      {"duplicate key in another case", ErfBuilder().Add("Talk", kDlg, "a").Add("tALK", kDlg, "b").Build(),
       EERFError::kErrDuplicateKey, "Resource talk.dlg is listed twice in the archive."},
  };
  const std::string before = ThreeResources().Build();
  // The same archive takes the broken inputs one after another; saving it after each one shows
  // that a failed load replaces nothing.
  TERFFile archive = Loaded(before);
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      archive.LoadFromBytes(c.bytes);
      ADD_FAILURE() << "loaded";
    } catch (const EERFError& e) {
      EXPECT_EQ(e.what(), c.message);
      EXPECT_EQ(e.Code(), c.code);
      EXPECT_EQ(e.LogTag(), " (ERF-" + std::to_string(c.code) + ")");
    }
    EXPECT_EQ(archive.SaveToBytes(), before);
  }
}

// The one archive check that the journal asks before it reads a file as an archive is the reader's own: what it
// takes for an archive, the reader loads, and what it does not, the reader refuses as no archive.
TEST_F(ERFFileTest, TheArchiveSignatureIsTheReadersTypeCheck) {
  const struct {
    const char* type;
    bool archive;
  } cases[] = {{"MOD ", true},  {"ERF ", true},  {"SAV ", true}, {"HAK ", false},
               {"mod ", false}, {"GFF ", false}, {"TLK ", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // The rest of the archive is well formed, so the type is the one thing the reader can refuse.
    const std::string bytes = ErfBuilder().Type(c.type).Add("a", kUtc, "x").Build();
    const bool archive = kestrun::IsArchiveSignature(bytes);
    EXPECT_EQ(archive, c.archive);
    try {
      Loaded(bytes);
      EXPECT_TRUE(archive);
    } catch (const EERFError& e) {
      EXPECT_FALSE(archive);
      EXPECT_EQ(e.Code(), EERFError::kErrTypeMismatch);
    }
  }
  EXPECT_FALSE(kestrun::IsArchiveSignature("MOD"));
}

// Prefix 0 is the empty file, and the longest prefix lacks just the last byte of the last
// resource, so a cut in the header, the tables or the data has to be noticed.
TEST_F(ERFFileTest, EveryPrefixOfAnArchiveIsRefusedCleanly) {
  const std::string source = ThreeResources().Localized(0, "Module").Build();
  for (size_t length = 0; length < source.size(); ++length) {
    SCOPED_TRACE("prefix of " + std::to_string(length) + " bytes");
    EXPECT_THROW(Loaded(source.substr(0, length)), EERFError);
  }
}

TEST_F(ERFFileTest, ArchiveWithDataOutOfKeyOrderIsWrittenContiguouslyInKeyOrder) {
  // The second resource's data stands first in the file.
  const uint32_t data = 160 + 2 * 32;
  const std::string reordered =
      ErfBuilder()
          .Add(ErfResource{.resRef = "a", .type = kUtc, .data = "", .offset = data + 3, .size = 4})
          .Add(ErfResource{.resRef = "b", .type = kDlg, .data = "", .offset = data, .size = 3})
          .Build() +
      "BBBAAAA";
  TERFFile archive = Loaded(reordered);
  EXPECT_EQ(archive.Find("a", kUtc)->data, "AAAA");
  // Saving lays the data out anew in key order, so these bytes differ from the ones loaded even
  // though nothing was put or removed.
  EXPECT_EQ(archive.SaveToBytes(), ErfBuilder().Add("a", kUtc, "AAAA").Add("b", kDlg, "BBB").Build());
}

// Put returns true if it replaced a resource and false if it added one; Remove returns whether it
// found one. A replaced resource keeps its place and its stored name n_guard, an added one goes to
// the end.
TEST_F(ERFFileTest, PutReplacesOrAddsRemoveRenumbersAndAChangeIsDatedToday) {
  const std::string source = ThreeResources().Localized(0, "Module").DescriptionStrRef(7).Build();
  TERFFile archive = Loaded(source);
  // A fixed clock makes the build date predictable. The header counts years from 1900 and days
  // from 0, so 1 March of the leap year 2024 is year 124, day 31 + 29 = 60.
  archive.SetClock([] { return Day(2024, 3, 1); });

  EXPECT_TRUE(archive.Put("N_GUARD", kUtc, "new guard")) << "replaced in place, any letter case";
  EXPECT_FALSE(archive.Put("added", kUtc, "added bytes"));
  EXPECT_TRUE(archive.Remove("TALK", kDlg));
  EXPECT_FALSE(archive.Remove("talk", kDlg));
  EXPECT_TRUE(archive.Changed());

  const std::string expected = ErfBuilder()
                                   .Localized(0, "Module")
                                   .DescriptionStrRef(7)
                                   .BuildDate(124, 60)
                                   .Add("n_guard", kUtc, "new guard")
                                   .Add("k_hen", kNcs, "script")
                                   .Add("added", kUtc, "added bytes")
                                   .Build();
  EXPECT_EQ(archive.SaveToBytes(), expected);

  // A later change dates the archive again: 31 December of a 365-day year is day 364.
  archive.SetClock([] { return Day(2026, 12, 31); });
  archive.Put("added", kUtc, "again");
  EXPECT_EQ(archive.BuildYear(), 126u);
  EXPECT_EQ(archive.BuildDay(), 364u);
}

TEST_F(ERFFileTest, ResRefsAnArchiveCannotHoldAreRefusedAndChangeNothing) {
  const std::string source = ThreeResources().Build();
  TERFFile archive = Loaded(source);
  // The zero byte case passes its length, 3, because a plain literal would end at the zero.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"17 characters", "seventeen_chars_x"},
      {"empty", ""},
      {"zero byte", std::string("a\0b", 3)},
  };
  for (const auto& [name, resRef] : cases) {
    SCOPED_TRACE(name);
    try {
      archive.Put(resRef, kUtc, "x");
      ADD_FAILURE() << "added";
    } catch (const EERFError& e) {
      EXPECT_EQ(e.Code(), EERFError::kErrBadResRef);
    }
  }
  EXPECT_FALSE(archive.Changed());
  EXPECT_EQ(archive.SaveToBytes(), source);
  try {
    archive.Put("seventeen_chars_x", kUtc, "x");
  } catch (const EERFError& e) {
    EXPECT_STREQ(e.what(), "The ResRef \"seventeen_chars_x\" is longer than 16 characters.");
  }
}

TEST_F(ERFFileTest, AFailingWriteLeavesTheOriginalArchiveIntact) {
  const std::string source = ThreeResources().Build();
  const fs::path target = tmp.Write("x.mod", source);
  TERFFile archive = Loaded(source);
  archive.Put("large", kUtc, std::string(64 * 1024, 'L'));
  {
    // The 64 KiB resource cannot be written under a limit of 16 KiB. The old file survives because
    // the new bytes go into a temporary first. The block lifts the limit before the checks that
    // follow.
    const testsupport::FileSizeLimit limit(16 * 1024);
    EXPECT_THROW(archive.SaveToFile(target), common::EInOutError);
  }
  EXPECT_EQ(tmp.Read("x.mod"), source);
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.Path()), fs::directory_iterator()), 1)
      << "no temporary is left behind";
}

TEST_F(ERFFileTest, ReadOnlyTargetIsReplacedAndAMissingFileIsAnOpenError) {
  const fs::path target = tmp.Write("x.mod", ThreeResources().Build());
  // Without write permission the file cannot be written in place; the save succeeds by putting a
  // new file there instead.
  fs::permissions(target, fs::perms::owner_read);
  TERFFile archive = Loaded(ThreeResources().Build());
  archive.Remove("talk", kDlg);
  archive.SaveToFile(target);
  EXPECT_EQ(tmp.Read("x.mod"), archive.SaveToBytes());
  EXPECT_THROW(archive.LoadFromFile(tmp.Path() / "missing.mod"), common::EFileOpenError);
}

// Extensions are matched in any letter case. An unknown extension has no number, but an unknown
// number is still shown, as its digits.
TEST(ResourceTypesTest, ExtensionsAndNumbersAndFileNames) {
  EXPECT_EQ(kestrun::ResourceTypeOfExtension("UTC"), kUtc);
  EXPECT_EQ(kestrun::ResourceTypeOfExtension("2da"), 2017);
  EXPECT_EQ(kestrun::ResourceTypeOfExtension("xyz"), std::nullopt);
  EXPECT_EQ(kestrun::ResourceTypeText(kNcs), "ncs");
  EXPECT_EQ(kestrun::ResourceTypeText(9999), "9999");

  // The last dot splits the name, so earlier dots and the letter case stay in the ResRef. A name
  // without a dot or with an unknown extension gives nothing.
  const auto name = kestrun::ResourceNameOfFile("N_Guard.v2.UTC");
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(name->resRef, "N_Guard.v2");
  EXPECT_EQ(name->type, kUtc);
  EXPECT_FALSE(kestrun::ResourceNameOfFile("readme").has_value());
  EXPECT_FALSE(kestrun::ResourceNameOfFile("readme.txt").has_value());
}

} // namespace
