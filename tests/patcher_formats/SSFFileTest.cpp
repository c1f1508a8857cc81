/*
 * Checks that TSSFFile loads, edits and saves a sound set without disturbing bytes it does not
 * need to change. SsfBuilder makes the input and the expected output, so most checks compare whole
 * files instead of single values. Damaged input must raise ESSFError with a code and message and
 * leave the object as it was, and a failed save must leave the target file as it was. Slots are
 * addressed by number, and SSFSlotOfName turns a name into that number.
 */
#include "patcher/formats/USSFFile.h"

#include "common/Text.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/SsfBuilder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kestrun::ESSFError;
using kestrun::kSSFNoStrRef;
using kestrun::SSFSlotName;
using kestrun::SSFSlotOfName;
using kestrun::TSSFFile;
using testsupport::SsfBuilder;

// Load errors pass through to the caller, which lets a test wrap this call in EXPECT_THROW.
TSSFFile Loaded(const std::string& bytes) {
  TSSFFile soundSet;
  soundSet.LoadFromBytes(bytes);
  return soundSet;
}

class SSFFileTest : public testsupport::TempFolderTest {};

struct RoundTripCase {
  const char* name;
  std::string bytes;
  // Counts whole 4-byte entries only, so up to three spare bytes after the table do not raise it.
  size_t entryCount;
  // One slot and the StrRef it must read: shows the table is read where it lies.
  size_t slot;
  uint32_t strRef;
};

TEST_F(SSFFileTest, UnchangedSoundSetIsWrittenBackByteForByte) {
  // The cases vary where the table starts and how long it is: 28 entries is the shortest that
  // loads, and entries past 40 are kept and readable. Slot 5 is set to 0 to show that zero is an
  // ordinary StrRef.
  const std::vector<RoundTripCase> cases = {
      {.name = "40 entries",
       .bytes = SsfBuilder().Set(0, 1000).Set(27, 2000).Set(39, 7).Build(),
       .entryCount = 40,
       .slot = 27,
       .strRef = 2000},
      {.name = "28 entries",
       .bytes = SsfBuilder().EntryCount(28).Set(5, 0).Build(),
       .entryCount = 28,
       .slot = 5,
       .strRef = 0},
      {.name = "bytes between header and table",
       .bytes = SsfBuilder().BetweenHeaderAndTable("kept as read").Set(1, 12).Build(),
       .entryCount = 40,
       .slot = 1,
       .strRef = 12},
      {.name = "a partial entry after the table",
       .bytes = SsfBuilder().Set(39, 3).After("\x01\x02\x03").Build(),
       .entryCount = 40,
       .slot = 39,
       .strRef = 3},
      {.name = "entries beyond 40",
       .bytes = SsfBuilder().EntryCount(45).Set(44, 9).Build(),
       .entryCount = 45,
       .slot = 44,
       .strRef = 9},
  };
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path in = tmp.Write("in.ssf", c.bytes);
    TSSFFile soundSet;
    soundSet.LoadFromFile(in);
    EXPECT_EQ(soundSet.EntryCount(), c.entryCount);
    EXPECT_EQ(soundSet.StrRef(c.slot), c.strRef);
    soundSet.SaveToFile(tmp.Path() / "out.ssf");
    EXPECT_EQ(tmp.Read("out.ssf"), c.bytes);
  }
  EXPECT_EQ(TSSFFile().SaveToBytes(), SsfBuilder().Build()) << "a new sound set: 40 slots, none set";
}

struct BrokenCase {
  const char* name;
  std::string bytes;
  ESSFError::TCode code;
  std::string message;
};

TEST_F(SSFFileTest, DamagedSoundSetsAreRefusedWithCodeAndMessageAndTheLoadedOneIsKept) {
  // Shared by the cases where the table starts within the file but fewer than 28 whole entries
  // follow.
  const std::string tableCut = "Unexpected end of file while reading the StrRef table. The sound set is truncated!";
  // A full file is 12 + 40 * 4 = 172 bytes. Offset 172 is therefore still within bounds, and the
  // table counts as truncated rather than out of range. An offset of 12 + 13 * 4 = 64 leaves (172
  // - 64) / 4 = 27 entries, one too few. Ten bytes hold the type and version but not the offset,
  // so that case reports a cut header, whereas an empty file already fails on its type.
  const std::vector<BrokenCase> cases = {
      {"empty file", "", ESSFError::kErrTypeMismatch, "Type mismatch. The file is not a sound set (SSF)!"},
      {"another format", SsfBuilder().Type("GFF ").Build(), ESSFError::kErrTypeMismatch,
       "Type mismatch. The file is not a sound set (SSF)!"},
      {"version 1.0", SsfBuilder().Version("V1.0").Build(), ESSFError::kErrVersionMismatch,
       "Version mismatch. The file is not a V1.1 sound set!"},
      {"header cut short", SsfBuilder().Build().substr(0, 10), ESSFError::kErrTruncated,
       "Unexpected end of file while reading the sound set header. The sound set is truncated!"},
      {"offset beyond the file", SsfBuilder().Offset(0xFFFFFFF0u).Build(), ESSFError::kErrTableOutOfRange,
       "The StrRef table of the sound set (at offset 4294967280) lies beyond its end (172 bytes)."},
      {"offset inside the header", SsfBuilder().Offset(8).Build(), ESSFError::kErrTableOutOfRange,
       "The StrRef table of the sound set (at offset 8) lies inside its 12-byte header."},
      {"table of 27 entries", SsfBuilder().EntryCount(27).Build(), ESSFError::kErrTruncated, tableCut},
      {"table of 27 entries and a partial one", SsfBuilder().EntryCount(27).After("abc").Build(),
       ESSFError::kErrTruncated, tableCut},
      {"table starting 13 entries late", SsfBuilder().Offset(12 + 13 * 4).Build(), ESSFError::kErrTruncated, tableCut},
      {"table at the very end", SsfBuilder().Offset(172).Build(), ESSFError::kErrTruncated, tableCut},
  };
  const std::string before = SsfBuilder().Set(3, 42).Build();
  // One object serves all the cases, so a failed load that altered it would show in the comparison
  // with before.
  TSSFFile soundSet = Loaded(before);
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      soundSet.LoadFromBytes(c.bytes);
      ADD_FAILURE() << "loaded";
    } catch (const ESSFError& e) {
      EXPECT_EQ(e.what(), c.message);
      EXPECT_EQ(e.Code(), c.code);
      EXPECT_EQ(e.LogTag(), " (SSF-" + std::to_string(c.code) + ")");
    }
    EXPECT_EQ(soundSet.SaveToBytes(), before);
  }
}

TEST_F(SSFFileTest, EveryPrefixIsRefusedCleanlyOrLoadsAndSavesItself) {
  const std::string source = SsfBuilder().BetweenHeaderAndTable("gap").Set(3, 42).Set(39, 9).Build();
  // Header, gap and 28 entries give 12 + 3 + 112 = 127 bytes, while the whole source has 175. The
  // 3-byte gap also puts the table at an offset that is not a multiple of 4.
  const size_t shortestLoadable = 12 + 3 + 28 * 4;
  for (size_t length = 0; length < source.size(); ++length) {
    SCOPED_TRACE("prefix of " + std::to_string(length) + " bytes");
    const std::string prefix = source.substr(0, length);
    if (length < shortestLoadable) {
      EXPECT_THROW(Loaded(prefix), ESSFError);
      continue;
    }
    // Lengths between whole entries leave one to three spare bytes, which must be saved again as
    // they are.
    const TSSFFile soundSet = Loaded(prefix);
    EXPECT_EQ(soundSet.StrRef(3), 42u);
    EXPECT_EQ(soundSet.SaveToBytes(), prefix);
  }
}

struct SlotCase {
  const char* name;
  // Empty when the name belongs to no slot.
  std::optional<size_t> slot;
};

TEST(SSFSlotNames, NamesFindTheirSlotInAnyLetterCase) {
  // Slots 0 to 27 follow this order. A name must match in full apart from letter case, so
  // Battlecry1 without its space and Pain without its number find nothing.
  const std::vector<SlotCase> cases = {
      {"Battlecry 1", 0},
      {"BATTLECRY 6", 5},
      {"selected 1", 6},
      {"Selected 3", 8},
      {"attack 1", 9},
      {"Attack 3", 11},
      {"pain 1", 12},
      {"PAIN 2", 13},
      {"low health", 14},
      {"Death", 15},
      {"critical HIT", 16},
      {"Target Immune", 17},
      {"place mine", 18},
      {"Disarm Mine", 19},
      {"stealth on", 20},
      {"SEARCH", 21},
      {"pick lock start", 22},
      {"Pick Lock Fail", 23},
      {"pick lock done", 24},
      {"Leave Party", 25},
      {"rejoin party", 26},
      {"POISONED", 27},
      {"Battlecry 7", std::nullopt},
      {"Battlecry1", std::nullopt},
      {"Pain", std::nullopt},
      {"", std::nullopt},
  };
  for (const SlotCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SSFSlotOfName(c.name), c.slot);
    // Names that were found are also checked in the other direction, ignoring case because
    // SSFSlotName has a spelling of its own.
    if (c.slot) {
      EXPECT_TRUE(common::EqualsIgnoreCase(SSFSlotName(*c.slot), c.name)) << SSFSlotName(*c.slot);
    }
  }
  // 28 is the first slot without a name and gets a text made from its number.
  EXPECT_EQ(SSFSlotName(28), "(slot 28)");
}

TEST_F(SSFFileTest, ASlotSetByNameChangesOnlyItsEntryAndASlotBeyondTheTableIsRefused) {
  // A fresh builder on each call keeps the gap, slot 39 and the trailing bytes the same in the
  // input and in the expected file.
  const auto build = [] { return SsfBuilder().BetweenHeaderAndTable("gap!").Set(39, 5).After("xy"); };
  TSSFFile soundSet = Loaded(build().Build());
  soundSet.SetStrRef(*SSFSlotOfName("pain 2"), 123456);
  soundSet.SetStrRef(*SSFSlotOfName("POISONED"), 0);
  EXPECT_EQ(soundSet.StrRef(13), 123456u);
  // Slot 14 lies next to the changed slot 13 and must still read as unset.
  EXPECT_EQ(soundSet.StrRef(14), kSSFNoStrRef);
  const std::string changed = build().Set(13, 123456).Set(27, 0).Build();
  EXPECT_EQ(soundSet.SaveToBytes(), changed);

  try {
    // The table holds slots 0 to 39, so 40 is the first one outside it. Setting it must raise
    // instead of growing the table, and the bytes compared at the end prove that nothing was
    // added.
    soundSet.SetStrRef(40, 1);
    ADD_FAILURE() << "set";
  } catch (const ESSFError& e) {
    EXPECT_STREQ(e.what(), "The sound set has no slot 40 (it holds 40).");
    EXPECT_EQ(e.Code(), ESSFError::kErrNoSuchSlot);
  }
  EXPECT_THROW((void)soundSet.StrRef(40), ESSFError);
  EXPECT_EQ(soundSet.SaveToBytes(), changed);
}

TEST_F(SSFFileTest, AFailingWriteLeavesTheOriginalSoundSetIntact) {
  const std::string source = SsfBuilder().Set(0, 77).Build();
  const fs::path target = tmp.Write("x.ssf", source);
  TSSFFile soundSet = Loaded(source);
  soundSet.SetStrRef(0, 78);
  {
    // The 172-byte sound set does not fit into 64 bytes, so the write fails. The inner block ends
    // the limit before the target is read back.
    const testsupport::FileSizeLimit limit(64);
    EXPECT_THROW(soundSet.SaveToFile(target), common::EInOutError);
  }
  EXPECT_EQ(tmp.Read("x.ssf"), source);
  // The target is the only entry the folder may hold after the failure.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.Path()), fs::directory_iterator()), 1)
      << "no temporary is left behind";
}

TEST_F(SSFFileTest, ReadOnlyTargetIsReplacedAndAMissingFileIsAnOpenError) {
  const fs::path target = tmp.Write("x.ssf", SsfBuilder().Build());
  // Without write permission the old file could not normally be opened and overwritten, yet the
  // save has to succeed and leave the new contents under the same name.
  fs::permissions(target, fs::perms::owner_read);
  TSSFFile soundSet;
  soundSet.SetStrRef(21, 500);
  soundSet.SaveToFile(target);
  EXPECT_EQ(tmp.Read("x.ssf"), SsfBuilder().Set(21, 500).Build());
  EXPECT_THROW(soundSet.LoadFromFile(tmp.Path() / "missing.ssf"), common::EFileOpenError);
}

} // namespace
