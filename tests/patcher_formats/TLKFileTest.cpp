/*
 * Checks that talk-table files load, refuse bad input and save back through TTLKFileHandler. A
 * test builds the bytes with TlkBuilder, writes them to a temporary folder or hands them over in
 * memory, then reads the entries through the handler's string list. Many go on to save and compare
 * either the bytes or a reloaded handler. The numbers follow from the layout: a 20-byte header, 40
 * bytes an entry, then the texts, so three entries put the texts at 20 + 3 * 40 = 140. The last
 * test drives the list alone.
 */
#include "patcher/formats/UTLKFile.h"

#include "common/ByteCursor.h"
#include "common/FileHelpers.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TlkBuilder.h"

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kestrun::EHell;
using kestrun::TStringDataList;
using kestrun::TTLKFileHandler;
using kestrun::TTLKString;
using testsupport::TlkBuilder;
using testsupport::TlkEntry;

// Leaves the text's offset and size alone, so the builder works them out from the text; a test
// that needs other values sets those fields on the returned entry.
TlkEntry Entry(std::string text, uint32_t flags = 0, std::string sound = {}, float length = 0.0f) {
  TlkEntry e;
  e.text = std::move(text);
  e.flags = flags;
  e.soundResRef = std::move(sound);
  e.soundLength = length;
  return e;
}

// The valid file many tests start from. Its texts take 12, 0 and 9 bytes, so the third begins 12
// bytes into the text data and the file is 140 + 21 = 161 bytes long.
std::string ThreeEntries() {
  TlkEntry third = Entry("Farewell.", 7, "vo_bye_01", 2.25f);
  third.volumeVariance = 3;
  third.pitchVariance = 9;
  return TlkBuilder()
      .LanguageId(2)
      .Add(Entry("Hello there.", 7, "vo_hello", 1.5f))
      .Add(Entry("", 0))
      .Add(third)
      .Build();
}

// Walks with the list's own cursor and leaves it on the last node. The entries returned are
// copies, so two tables can be compared index by index afterwards.
std::vector<TTLKString> EntriesOf(TTLKFileHandler& h) {
  std::vector<TTLKString> out;
  for (TTLKString* e = h.Strings().GetFirst(); e != nullptr; e = h.Strings().GetNext()) out.push_back(*e);
  return out;
}

// Equal content: every field a reader takes from the file, bit for bit for the float.
void ExpectSameContent(TTLKFileHandler& a, TTLKFileHandler& b) {
  EXPECT_EQ(a.FileType(), b.FileType());
  EXPECT_EQ(a.FileVersion(), b.FileVersion());
  EXPECT_EQ(a.LanguageID(), b.LanguageID());
  ASSERT_EQ(a.StringCount(), b.StringCount());
  const auto ea = EntriesOf(a);
  const auto eb = EntriesOf(b);
  // A failed ASSERT leaves only this helper, not the calling test. It has to stand before the
  // loop, which indexes both vectors by the size of the first.
  ASSERT_EQ(ea.size(), eb.size());
  for (size_t i = 0; i < ea.size(); ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    EXPECT_EQ(ea[i].GetText(), eb[i].GetText());
    EXPECT_EQ(ea[i].GetFlags(), eb[i].GetFlags());
    EXPECT_EQ(ea[i].GetSoundResRef(), eb[i].GetSoundResRef());
    EXPECT_EQ(ea[i].GetVolumeVariance(), eb[i].GetVolumeVariance());
    EXPECT_EQ(ea[i].GetPitchVariance(), eb[i].GetPitchVariance());
    EXPECT_EQ(ea[i].GetStringSize(), eb[i].GetStringSize());
    // Compared as bits because a NaN is unequal to itself as a float, while 0.0 and -0.0 would
    // pass as equal.
    EXPECT_EQ(std::bit_cast<uint32_t>(ea[i].GetSoundLength()), std::bit_cast<uint32_t>(eb[i].GetSoundLength()));
    // A StrRef is the entry's position in the table, so this also checks that the order was kept.
    EXPECT_EQ(ea[i].GetStrRef(), eb[i].GetStrRef());
  }
}

class TLKFileTest : public testsupport::TempFolderTest {
protected:
  // Writing a name again replaces the earlier file, so a test that needs two files at once must
  // name them apart.
  fs::path Write(const std::string& bytes, const std::string& name = "dialog.tlk") { return tmp.Write(name, bytes); }
};

TEST_F(TLKFileTest, LoadsHeaderAndEveryEntryField) {
  TTLKFileHandler h(Write(ThreeEntries()));
  EXPECT_TRUE(h.Loaded());
  EXPECT_EQ(h.FileType(), "TLK ");
  EXPECT_EQ(h.FileVersion(), "V3.0");
  EXPECT_EQ(h.LanguageID(), 2);
  EXPECT_EQ(h.StringCount(), 3u);
  EXPECT_EQ(h.StringEntriesOffset(), 140u);
  ASSERT_EQ(h.Strings().Count(), 3);

  const TTLKString& last = *h.Strings().At(2);
  EXPECT_EQ(last.GetText(), "Farewell.");
  EXPECT_EQ(last.GetFlags(), 7u);
  // The name is a fixed-size array: starting from zeros makes the comparison cover the padding
  // after the nine characters too.
  kestrun::TSoundResRef sound{};
  std::string_view name = "vo_bye_01";
  std::copy(name.begin(), name.end(), sound.begin());
  EXPECT_EQ(last.GetSoundResRef(), sound);
  EXPECT_EQ(last.GetVolumeVariance(), 3u);
  EXPECT_EQ(last.GetPitchVariance(), 9u);
  // Offsets count from the start of the text data, not of the file: "Hello there." takes 12 bytes
  // and the empty second text none.
  EXPECT_EQ(last.GetOffsetToString(), 12u);
  EXPECT_EQ(last.GetStringSize(), 9u);
  EXPECT_EQ(last.GetSoundLength(), 2.25f);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(h.Strings().At(static_cast<size_t>(i))->GetStrRef(), i);
  EXPECT_EQ(h.Strings().At(3), nullptr);
}

struct BrokenTlk {
  const char* name;
  std::string bytes;
  const char* message;
};

// The handler starts out loaded, so the first refusal also shows that a failed load drops the
// table it held. Each file is then given to the constructor as well, which must raise the same
// type of error.
TEST_F(TLKFileTest, RefusesBrokenFilesAndIsLeftNotLoaded) {
  const char* type = "Type mismatch. Specified file is not a valid TLK file!";
  const char* version = "Version mismatch. File is not a valid v3.0 TLK file!";
  const char* overflow = "Error reading string data table. Overflow into entry data table!";
  // The tags are checked before the length, so an empty file is a type mismatch and not a
  // truncated one. One entry ends at 20 + 40 = 60 and two end at 100, which makes text offsets of
  // 20 and 60 fall inside the header and entry data.
  const std::vector<BrokenTlk> cases = {
      {"empty file", "", type},
      {"type with zero byte for the space", TlkBuilder().Type(std::string("TLK\0", 4)).Add("a").Build(), type},
      {"lower-case version", TlkBuilder().Version("v3.0").Add("a").Build(), version},
      {"no entries", TlkBuilder().Build(), "No entries found in the specified TLK file!"},
      {"string data at the header's end", TlkBuilder().Add("a").StringEntriesOffset(20).Build(), overflow},
      {"string data inside the last entry", TlkBuilder().Add("a").Add("b").StringEntriesOffset(60).Build(), overflow},
      {"header cut after the tags", "TLK V3.0\x01",
       "Unexpected end of file while reading the TLK header. File is truncated!"},
      {"count beyond the entry table",
       TlkBuilder().Add("a").StringCount(0xFFFFFFFFu).StringEntriesOffset(0xFFFFFFFFu).Build(),
       "Unexpected end of file while reading the TLK entry table. File is truncated!"},
  };
  TTLKFileHandler h(Write(ThreeEntries(), "good.tlk"));
  for (const BrokenTlk& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = Write(c.bytes, "broken.tlk");
    try {
      h.LoadFromFile(file);
      ADD_FAILURE() << "loaded";
    } catch (const EHell& e) {
      EXPECT_STREQ(e.what(), c.message);
      EXPECT_EQ(e.Code(), 0);
    }
    EXPECT_FALSE(h.Loaded());
    EXPECT_THROW(TTLKFileHandler{file}, EHell);
  }
}

// The lowest text offset accepted for one entry: 20 + 40 = 60, exactly where the entry table ends.
TEST_F(TLKFileTest, OneEntryWithStringDataRightAfterItLoads) {
  TTLKFileHandler h(Write(TlkBuilder().Add("only").StringEntriesOffset(60).Build()));
  EXPECT_EQ(h.Strings().At(0)->GetText(), "only");
}

TEST_F(TLKFileTest, MissingFileRaisesTheOpenErrorNotEHell) {
  const fs::path missing = tmp.Path() / "nothing.tlk";
  try {
    TTLKFileHandler h(missing);
    FAIL() << "loaded";
  } catch (const common::EFileOpenError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file " + missing.string());
  }
}

TEST_F(TLKFileTest, UnchangedTableIsWrittenBackByteForByte) {
  // A NaN with a payload shows that float fields are carried as bits.
  TlkEntry odd = Entry("x", 0xFFFFFFFFu, "0123456789abcdef", std::bit_cast<float>(0x7FA00001u));
  // The extremes go together in one entry: the top bit set in an unsigned field, all flags on, and
  // a sound name that fills its 16 bytes with no zero to end it.
  odd.volumeVariance = 0x80000000u;
  odd.pitchVariance = 1;
  const std::string source = TlkBuilder().LanguageId(-5).Add(Entry("Hello", 1, "a", 0.5f)).Add(odd).Add("").Build();
  const fs::path in = Write(source, "in.tlk");
  TTLKFileHandler h(in);
  h.SaveToFile(tmp.Path() / "out.tlk");
  EXPECT_EQ(tmp.Read("out.tlk"), source);
}

// The entry keeps its size of 5 although its text is "ab". Saving fills the difference with zeros,
// so the bytes "cd" are not carried over. The explicit length of 5 is needed because a plain
// literal would end at its first zero.
TEST_F(TLKFileTest, ZeroByteCutsTheTextAndTheFullSizeIsWrittenBack) {
  TTLKFileHandler h(Write(TlkBuilder().Add(std::string("ab\0cd", 5)).Build()));
  EXPECT_EQ(h.Strings().At(0)->GetText(), "ab");
  EXPECT_EQ(h.Strings().At(0)->GetStringSize(), 5u);
  h.SaveToFile(tmp.Path() / "out.tlk");
  const std::string out = tmp.Read("out.tlk");
  EXPECT_EQ(out.substr(60), std::string("ab\0\0\0", 5));
}

TEST_F(TLKFileTest, EmptyTextIsWrittenWithOffsetZeroAndNoBytes) {
  TlkEntry empty = Entry("");
  empty.offsetToString = 1234; // the reader takes no text bytes when the size is 0
  TTLKFileHandler h(Write(TlkBuilder().Add("abc").Add(empty).Add("de").Build()));
  EXPECT_EQ(h.Strings().At(1)->GetText(), "");
  h.SaveToFile(tmp.Path() / "out.tlk");
  const std::string out = tmp.Read("out.tlk");
  common::ByteCursor c(out);
  // Within an entry the offset field stands at byte 28, after the flags (4), sound name (16) and
  // the two variances (4 each). The second entry starts at 20 + 40, the third at 20 + 80.
  c.Seek(20 + 40 + 28);
  EXPECT_EQ(c.U32(), 0u); // OffsetToString of the empty entry
  c.Seek(20 + 80 + 28);
  EXPECT_EQ(c.U32(), 3u); // the next text follows right after "abc"
  EXPECT_EQ(out.substr(140), "abcde");
}

TEST_F(TLKFileTest, TextsLongerThan4096BytesAreKeptWhole) {
  std::string longText(5000, 'x');
  // A different last byte shows a text cut short or filled up with the wrong piece.
  longText[4999] = 'y';
  const std::string source = TlkBuilder().Add(longText).Add("after").Build();
  TTLKFileHandler h(Write(source));
  EXPECT_EQ(h.Strings().At(0)->GetText(), longText);
  h.SaveToFile(tmp.Path() / "out.tlk");
  EXPECT_EQ(tmp.Read("out.tlk"), source);
}

// A size or offset beyond the file is no error: the text is cut to what is there and the size is
// corrected to match. The size 0xFFFFFFF0 added to the text start at 100 passes 32 bits, so a
// wrapped sum would look like a small position.
TEST_F(TLKFileTest, TextRunningPastTheEndKeepsTheBytesThatAreThere) {
  TlkEntry cut = Entry("tail");
  cut.stringSize = 0xFFFFFFF0u;
  TlkEntry outside = Entry("");
  outside.offsetToString = 0x7FFFFFFFu;
  outside.stringSize = 10;
  TTLKFileHandler h(Write(TlkBuilder().Add(outside).Add(cut).Build()));
  EXPECT_EQ(h.Strings().At(0)->GetText(), "");
  EXPECT_EQ(h.Strings().At(0)->GetStringSize(), 0u);
  EXPECT_EQ(h.Strings().At(1)->GetText(), "tail");
  EXPECT_EQ(h.Strings().At(1)->GetStringSize(), 4u);
  h.SaveToFile(tmp.Path() / "out.tlk");
  // Header, two entries and the four bytes of "tail"; the claimed sizes leave no trace in the
  // saved file.
  EXPECT_EQ(tmp.Read("out.tlk").size(), 20u + 80u + 4u);
}

TEST_F(TLKFileTest, AddEntryNumbersFromStringCountAndSizesFromTheText) {
  TTLKFileHandler h(Write(ThreeEntries()));
  TTLKString copy(*h.Strings().At(0));
  copy.SetText("Brand new");
  // A wrong size on purpose: AddEntry must replace it with the 9 bytes of "Brand new", and the
  // StrRef 0 copied from the first entry with the old count, 3.
  copy.SetStringSize(999);
  TTLKString& first = h.AddEntry(std::make_unique<TTLKString>(copy));
  EXPECT_EQ(first.GetStrRef(), 3);
  EXPECT_EQ(first.GetStringSize(), 9u);
  EXPECT_EQ(h.StringCount(), 4u);
  EXPECT_EQ(h.AddEntry(std::make_unique<TTLKString>()).GetStrRef(), 4);
  EXPECT_EQ(h.StringCount(), 5u);
  EXPECT_EQ(h.Strings().Current()->Data()->GetStrRef(), 4) << "Add moves the cursor to the new last node";

  h.SaveToFile(tmp.Path() / "out.tlk");
  TTLKFileHandler back(tmp.Path() / "out.tlk");
  ASSERT_EQ(back.StringCount(), 5u);
  EXPECT_EQ(back.Strings().At(3)->GetText(), "Brand new");
  EXPECT_EQ(back.Strings().At(3)->GetFlags(), 7u);
  EXPECT_EQ(back.Strings().At(3)->GetSoundLength(), 1.5f);
  EXPECT_EQ(back.Strings().At(2)->GetText(), "Farewell.");
}

TEST_F(TLKFileTest, NotLoadedHandlerRefusesAddAndSave) {
  TTLKFileHandler h(Write(ThreeEntries()));
  // Eight bytes pass both tag checks but hold no complete header, so the load fails and takes the
  // earlier table with it.
  EXPECT_THROW(h.LoadFromFile(Write("TLK V3.0", "bad.tlk")), EHell);
  try {
    h.AddEntry(std::make_unique<TTLKString>());
    ADD_FAILURE() << "added";
  } catch (const EHell& e) {
    EXPECT_STREQ(e.what(), "Unable to add new entry. No TLK file is open!");
  }
  try {
    h.SaveToFile(tmp.Path() / "out.tlk");
    ADD_FAILURE() << "saved";
  } catch (const EHell& e) {
    EXPECT_STREQ(e.what(), "There is no open file to save!");
  }
  // The refusal comes before the target is created, so no empty file is left behind.
  EXPECT_FALSE(tmp.Exists("out.tlk"));
}

TEST_F(TLKFileTest, SavingOntoAReadOnlyFileReplacesItAndClearsTheAttribute) {
  const fs::path target = Write(ThreeEntries());
  fs::permissions(target, fs::perms::owner_read | fs::perms::group_read);
  TTLKFileHandler h(target);
  h.AddEntry(std::make_unique<TTLKString>());
  h.SaveToFile(target);
  EXPECT_FALSE(common::IsReadOnly(target));
  EXPECT_EQ(TTLKFileHandler(target).StringCount(), 4u);
}

// Saving does not create folders. The end of the expected message is the system's own text for a
// missing path.
TEST_F(TLKFileTest, SaveIntoAMissingFolderRaisesTheCreateError) {
  TTLKFileHandler h(Write(ThreeEntries()));
  const fs::path target = tmp.Path() / "no-such-folder" / "dialog.tlk";
  try {
    h.SaveToFile(target);
    FAIL() << "saved";
  } catch (const common::EFileCreateError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create file " + target.string() + ": No such file or directory");
  }
  EXPECT_FALSE(fs::exists(target.parent_path()));
}

TEST_F(TLKFileTest, EveryPrefixOfAValidFileLoadsOrRaisesEHell) {
  const std::string source = ThreeEntries();
  // Below 140 bytes the header or entry table is cut; from there on only texts are. At 150, for
  // example, the first text keeps 10 of its 12 bytes and the third, starting at 12, has none.
  for (size_t length = 0; length < source.size(); ++length) {
    SCOPED_TRACE("prefix of " + std::to_string(length) + " bytes");
    const fs::path file = Write(source.substr(0, length), "cut.tlk");
    try {
      TTLKFileHandler h(file);
      // A prefix that loads (cut inside the texts) must survive its own round trip.
      h.SaveToFile(tmp.Path() / "again.tlk");
      TTLKFileHandler back(tmp.Path() / "again.tlk");
      ExpectSameContent(h, back);
    } catch (const EHell&) {
    }
  }
}

// A file cut inside its header or entry table is refused with the message naming that part.
TEST_F(TLKFileTest, ACutHeaderOrEntryTableIsNamedInTheMessage) {
  const std::string source = ThreeEntries();
  const size_t entryTableEnd = 20 + 3 * 40;
  // Starts at 8 because a shorter prefix cuts the tags, which are refused with other messages. At
  // exactly 20 the header is complete, so the entry table is the part named.
  for (size_t length = 8; length < entryTableEnd; ++length) {
    SCOPED_TRACE("prefix of " + std::to_string(length) + " bytes");
    const auto part = length < 20 ? "the TLK header" : "the TLK entry table";
    try {
      TTLKFileHandler::FromBytes(source.substr(0, length));
      ADD_FAILURE() << "loaded";
    } catch (const EHell& e) {
      EXPECT_EQ(std::string(e.what()),
                "Unexpected end of file while reading " + std::string(part) + ". File is truncated!");
    }
  }
}

// Compares content and not bytes, since ExpectSameContent leaves out the text offsets, which
// saving may lay out anew for an entry that shared another's text.
TEST_F(TLKFileTest, AcceptedTableRoundTripsToEqualContent) {
  const TlkEntry padded = Entry(std::string("pad\0\0\0\0\0", 8)); // the zero bytes after the text are kept
  TlkEntry shared = Entry("");
  shared.offsetToString = 0; // points into another entry's text
  shared.stringSize = 3;
  TTLKFileHandler h(
      Write(TlkBuilder().Add(Entry("Hello", 1, "snd", 3.0f)).Add(shared).Add(padded).Add("tail").Build()));
  EXPECT_EQ(h.Strings().At(1)->GetText(), "Hel");
  h.SaveToFile(tmp.Path() / "out.tlk");
  TTLKFileHandler back(tmp.Path() / "out.tlk");
  ExpectSameContent(h, back);
}

TEST_F(TLKFileTest, BytesInMemoryLoadAndSaveLikeTheFile) {
  const std::string source = ThreeEntries();
  TTLKFileHandler fromFile(Write(source));
  const auto fromBytes = TTLKFileHandler::FromBytes(source);
  ASSERT_TRUE(fromBytes->Loaded());
  ExpectSameContent(*fromBytes, fromFile);
  fromFile.SaveToFile(tmp.Path() / "out.tlk");
  EXPECT_EQ(fromBytes->SaveToBytes(), tmp.Read("out.tlk"));

  try {
    fromBytes->LoadFromBytes("TLK V3.0");
    ADD_FAILURE() << "loaded";
  } catch (const EHell& e) {
    EXPECT_STREQ(e.what(), "Unexpected end of file while reading the TLK header. File is truncated!");
  }
  EXPECT_FALSE(fromBytes->Loaded());
  // A failed load in memory leaves nothing to save, as with a file.
  EXPECT_THROW(fromBytes->SaveToBytes(), EHell);
  EXPECT_THROW(TTLKFileHandler::FromBytes("TLK V2.0"), EHell);
}

TEST_F(TLKFileTest, ALargeTableKeepsEveryEntryAndCopiesOfEntriesOutliveIt) {
  const size_t block = kestrun::TStringDataList::kNodesPerBlock;
  const size_t count = block + 1000;
  TlkBuilder builder;
  for (size_t i = 0; i < count; ++i) builder.Add("Line " + std::to_string(i));
  auto h = TTLKFileHandler::FromBytes(builder.Build());
  // Both sides of the border between the first and second block of nodes, and both ends of the
  // table.
  for (size_t i : {size_t{0}, block - 1, block, count - 1}) {
    EXPECT_EQ(h->Strings().At(i)->GetText(), "Line " + std::to_string(i));
  }
  EXPECT_EQ(h->Strings().At(count), nullptr);

  // Copying, moving and assigning must each give an entry whose text stays valid after h.reset()
  // destroys the handler and its table.
  TTLKString copy(*h->Strings().At(block));
  TTLKString moved(std::move(*h->Strings().At(17)));
  TTLKString assigned;
  assigned = *h->Strings().At(block - 1);
  h->AddEntry(std::make_unique<TTLKString>(*h->Strings().At(count - 1)));
  const std::string saved = h->SaveToBytes();
  h.reset();
  EXPECT_EQ(copy.GetText(), "Line " + std::to_string(block));
  EXPECT_EQ(moved.GetText(), "Line 17");
  EXPECT_EQ(assigned.GetText(), "Line " + std::to_string(block - 1));
  const TTLKString movedOn(std::move(copy)); // takes the text the copy owned
  EXPECT_EQ(movedOn.GetText(), "Line " + std::to_string(block));
  EXPECT_EQ(copy.GetText(), "");

  const auto back = TTLKFileHandler::FromBytes(saved);
  ASSERT_EQ(back->StringCount(), count + 1);
  EXPECT_EQ(back->Strings().At(count)->GetText(), "Line " + std::to_string(count - 1));
  // Entry 17 was moved from before saving; its neighbour must still have its own text.
  EXPECT_EQ(back->Strings().At(18)->GetText(), "Line 18");
}

TEST(StringDataList, CursorWalksForwardAndStopsAtTheLastNode) {
  TStringDataList list;
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.GetFirst(), nullptr);
  EXPECT_EQ(list.GetNext(), nullptr);
  for (int i = 0; i < 3; ++i) {
    auto e = std::make_unique<TTLKString>();
    e->SetStrRef(i);
    list.Add(std::move(e));
  }
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.GetFirst()->GetStrRef(), 0);
  EXPECT_EQ(list.GetNext()->GetStrRef(), 1);
  EXPECT_EQ(list.GetNext()->GetStrRef(), 2);
  EXPECT_EQ(list.GetNext(), nullptr);
  // Running off the end returns null but leaves the cursor on the last node, not past it.
  EXPECT_EQ(list.Current(), list.Last());
  EXPECT_EQ(list.Last()->Prev()->Prev(), list.First());
  EXPECT_EQ(list.First()->Prev(), nullptr);
}

} // namespace
