#include "patcher/formats/UGFFHandler.h"

#include "common/Errors.h"
#include "tests/patcher_formats/GffTestHelpers.h"
#include "tests/support/GffBuilder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>

namespace {

using gfftest::GffErrorOf;
using kestrun::TGFFFileHandler;
using testsupport::GetU32;
using testsupport::GffBuilder;
using testsupport::PutU32;
namespace hdr = testsupport::gffheader;

class GffSave : public testsupport::TempFolderTest {};

// The builder lays a file out exactly as the handler writes it, so a loaded and saved file must
// come back byte for byte; a file with its blocks in another order comes back in that layout.
TEST_F(GffSave, EveryFieldTypeRoundTripsAndASecondSaveIsIdentical) {
  GffBuilder b("UTC ");
  testsupport::FillEveryFieldType(b);
  b.Root().Float("NaN", std::numeric_limits<float>::quiet_NaN()).Double("Tiny", 5e-324);
  const std::string canonical = b.Bytes();

  for (auto order : {GffBuilder::Order::Canonical, GffBuilder::Order::Scrambled}) {
    TGFFFileHandler gff;
    gff.LoadFromFile(tmp.Write("in.utc", b.Bytes(order)));
    gff.SaveToFile(tmp.Path() / "once.utc");
    EXPECT_EQ(tmp.Read("once.utc"), canonical);

    TGFFFileHandler again;
    again.LoadFromFile(tmp.Path() / "once.utc");
    EXPECT_EQ(kestrun::DumpGff(again), kestrun::DumpGff(gff));
    again.SaveToFile(tmp.Path() / "twice.utc");
    again.SaveToFile(tmp.Path() / "thrice.utc");
    EXPECT_EQ(tmp.Read("twice.utc"), canonical);
    EXPECT_EQ(tmp.Read("thrice.utc"), canonical);
  }
}

// Published dialog files hold ResRefs of 17 characters and more; such a file must load and come
// back byte for byte, or a patch of any other field would make it unreadable to the tools.
TEST_F(GffSave, ResRefsLongerThanSixteenCharactersLoadAndComeBackUnchanged) {
  for (const size_t length : {size_t{17}, size_t{255}}) {
    SCOPED_TRACE(length);
    GffBuilder b("DLG ");
    b.Root().ResRef("Script", std::string(length, 'k')).Int("Delay", 3);
    TGFFFileHandler gff;
    gff.LoadFromBytes(b.Bytes());
    EXPECT_EQ(gff.SaveToBytes(), b.Bytes());
    ASSERT_TRUE(gff.SetFieldValue("Delay", "4"));
    TGFFFileHandler again;
    again.LoadFromBytes(gff.SaveToBytes());
    EXPECT_EQ(again.FindField("Script")->As<kestrun::TGFF_CResRef>()->Chars, std::string(length, 'k'));
  }
}

TEST_F(GffSave, FieldsSharingFieldDataAreWrittenWithTwoCopies) {
  GffBuilder shared;
  shared.Root().ExoString("A", "same text").ExoString("B", "other");
  std::string bytes = shared.Bytes();
  PutU32(bytes, shared.Layout().SlotOf(1), GetU32(bytes, shared.Layout().SlotOf(0)));

  GffBuilder copies;
  copies.Root().ExoString("A", "same text").ExoString("B", "same text");
  // The old second value stays behind as unread bytes; the handler writes each field its own copy.
  TGFFFileHandler gff;
  gff.LoadFromBytes(bytes);
  EXPECT_EQ(gff.SaveToBytes(), copies.Bytes());
}

TEST_F(GffSave, LabelTableIsWrittenAsReadWithDuplicatesUnusedLabelsAndTrailingBytes) {
  GffBuilder b;
  b.Root().Int("A", 1);
  const uint32_t duplicate = b.AddLabel("A");
  b.AddLabel("Unused");
  b.AddLabel(std::string("B\0junk", 6));
  b.Root().Raw(kestrun::gftInt, duplicate, 2).Raw(kestrun::gftInt, 3, 3);
  TGFFFileHandler gff;
  gff.LoadFromBytes(b.Bytes());
  EXPECT_EQ(gff.GetLabel(3), "B");
  EXPECT_EQ(gfftest::ValuesAt(gff, "A"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(gff.SaveToBytes(), b.Bytes());
}

TEST_F(GffSave, SaveBeforeAnyLoadRaisesCodeZeroAndCreatesNoFile) {
  TGFFFileHandler gff;
  const kestrun::EGFFError e = GffErrorOf([&] { gff.SaveToFile(tmp.Path() / "out.gff"); });
  EXPECT_EQ(e.Code(), 0);
  EXPECT_STREQ(e.what(), "Unable to save, no file has been loaded that can be saved!");
  EXPECT_FALSE(tmp.Exists("out.gff"));
  EXPECT_TRUE(std::filesystem::is_empty(tmp.Path()));
}

// A stored TotalSize that disagrees with the substrings, or a negative substring length, is written
// as the bytes that follow it, so the saved file is self-consistent and loads back.
TEST_F(GffSave, InconsistentLocalisedStringIsWrittenConsistently) {
  GffBuilder b;
  b.Root().LocString("L", 7, {{0, "abc"}, {1, "ignored", -5}, {2, "de"}}, 999).Int("After", 1);
  TGFFFileHandler gff;
  gff.LoadFromBytes(b.Bytes());
  const std::string saved = gff.SaveToBytes();

  GffBuilder expected;
  expected.Root().LocString("L", 7, {{0, "abc"}, {1, ""}, {2, "de"}}).Int("After", 1);
  EXPECT_EQ(saved, expected.Bytes());
  EXPECT_EQ(GetU32(saved, hdr::kFieldDataCount), 4u + 8u + 8 + 3 + 8 + 0 + 8 + 2);
  EXPECT_EQ(kestrun::TGFFFileHandler::FieldDataSize(gff.GetField(0)), GetU32(saved, hdr::kFieldDataCount));
}

TEST_F(GffSave, ReadOnlyTargetIsReplacedAndAMissingFolderIsACreateError) {
  GffBuilder b;
  b.Root().Int("A", 1);
  TGFFFileHandler gff;
  gff.LoadFromBytes(b.Bytes());

  const auto target = tmp.Write("ro.gff", "old");
  std::filesystem::permissions(target, std::filesystem::perms::owner_read);
  gff.SaveToFile(target);
  EXPECT_EQ(tmp.Read("ro.gff"), b.Bytes());

  EXPECT_THROW(gff.SaveToFile(tmp.Path() / "no" / "such" / "x.gff"), common::EFileCreateError);
}

} // namespace
