#include "common/Errors.h"
#include "fuzz/targets/FuzzSupport.h"
#include "patcher/formats/GffDump.h"
#include "patcher/formats/UGFFHandler.h"
#include "tests/support/GffBuilder.h"

#include <sstream>

namespace fuzz {

namespace {

constexpr std::string_view kTarget = "gff_set";
// The reader's limits for texts; a longer text can be set and saved but is refused when read.
constexpr size_t kLongestReadableText = 2048;

std::string DumpOf(const kestrun::TGFFFileHandler& gff) {
  std::ostringstream out;
  kestrun::DumpGff(gff, out);
  return out.str();
}

const std::string& BaseDump() {
  static const std::string dump = [] {
    kestrun::TGFFFileHandler gff;
    gff.LoadFromBytes(SetFieldBaseFile());
    return DumpOf(gff);
  }();
  return dump;
}

} // namespace

void FillSetFieldBase(testsupport::GffBuilder& b) {
  testsupport::GffStruct& root = b.Root();
  root.Byte("Byte", 200)
      .Char("Char", 'q')
      .Word("Word", 65000)
      .Short("Short", -1234)
      .Dword("Dword", 4000000000u)
      .Int("Int", -70000)
      .Dword64("Dword64", 0x0102030405060708ull)
      .Int64("Int64", -5)
      .Float("Float", 1.25f)
      .Double("Double", -2.5e300)
      .ExoString("ExoString", "Caf\xE9 au lait")
      .ResRef("ResRef", "nw_it_sword")
      .LocString("LocName", 1234, {{0, "Hello"}, {3, "Bonjour"}, {3, "again"}})
      .Void("Void", std::string("\x00\x01\xFE\xFF", 4))
      .Orientation("Orient", {0.0f, 0.5f, -0.25f, 1.0f})
      .Position("Pos", {1.0f, 2.0f, 3.5f})
      .Int("Twice", 1)
      .Int("Twice", 2)
      .ExoString("SixteenCharLabel", "long label");
  root.Struct("Outer", 7).Int("Inner", 3).ExoString("Text", "inside");
  testsupport::GffList& items = root.List("Items");
  items.Add(1).ExoString("Name", "first").Struct("Deep", 9).Word("W", 1);
  items.Add(2).ExoString("Name", "second").LocString("Loc", 0xFFFFFFFF);
  root.List("Empty");
}

const std::string& SetFieldBaseFile() {
  static const std::string bytes = [] {
    testsupport::GffBuilder b("UTC ");
    FillSetFieldBase(b);
    return b.Bytes();
  }();
  return bytes;
}

int FuzzGffSetField(const uint8_t* data, size_t size) {
  const std::string_view input = AsBytes(data, size);
  const size_t split = input.find('\n');
  const std::string_view path = input.substr(0, split);
  const std::string_view value = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

  kestrun::TGFFFileHandler gff;
  gff.LoadFromBytes(SetFieldBaseFile());
  bool matched = false;
  try {
    matched = gff.SetFieldValue(path, value);
  } catch (const common::EConvertError&) {
    // A number text that passes the test but does not convert is refused before anything changes.
    Check(DumpOf(gff) == BaseDump(), kTarget, "a refused value changed the file");
    return 0;
  }
  Check(gff.TargetPath() == path && gff.NewValue() == value, kTarget, "the arguments were not kept");
  if (!matched) Check(DumpOf(gff) == BaseDump(), kTarget, "a path that matched nothing changed the file");
  if (matched) Check(gff.FindField(path) != nullptr, kTarget, "a matched path is not found afterwards");

  const std::string changed = DumpOf(gff);
  const std::string saved = gff.SaveToBytes();
  kestrun::TGFFFileHandler reloaded;
  try {
    reloaded.LoadFromBytes(saved, "saved.gff");
  } catch (const kestrun::EGFFError& e) {
    const bool tooLongToRead = (e.Code() == 6 || e.Code() == 10) && value.size() > kLongestReadableText;
    Check(tooLongToRead, kTarget, std::string("the changed file does not load: ") + e.what());
    return 0;
  }
  Check(DumpOf(reloaded) == changed, kTarget, "the reloaded file differs from the changed one");
  Check(reloaded.SaveToBytes() == saved, kTarget, "saving the reloaded file gives other bytes");
  return 0;
}

} // namespace fuzz
