#include "common/Errors.h"
#include "fuzz/targets/FuzzSupport.h"
#include "patcher/formats/GffDump.h"
#include "patcher/formats/UGFFHandler.h"
#include "tests/support/GffBuilder.h"

namespace fuzz {

namespace {

constexpr std::string_view kTarget = "gff_set";
// The reader's limits for texts; a longer text can be set and saved but is refused when read.
constexpr size_t kLongestReadableText = 2048;

const std::string& BaseDump() {
  static const std::string dump = [] {
    kestrun::TGFFFileHandler gff;
    gff.LoadFromBytes(SetFieldBaseFile());
    return kestrun::DumpGff(gff);
  }();
  return dump;
}

} // namespace

void FillSetFieldBase(testsupport::GffBuilder& b) {
  testsupport::FillEveryFieldType(b, 4);
  // Repeated labels, the longest label, and a localised string with two texts of one language.
  b.Root()
      .Int("Twice", 1)
      .Int("Twice", 2)
      .ExoString("SixteenCharLabel", "long label")
      .LocString("LocAgain", 1234, {{0, "Hello"}, {3, "Bonjour"}, {3, "again"}});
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
    Check(kestrun::DumpGff(gff) == BaseDump(), kTarget, "a refused value changed the file");
    return 0;
  }
  Check(gff.TargetPath() == path && gff.NewValue() == value, kTarget, "the arguments were not kept");
  if (!matched) Check(kestrun::DumpGff(gff) == BaseDump(), kTarget, "a path that matched nothing changed the file");
  if (matched) Check(gff.FindField(path) != nullptr, kTarget, "a matched path is not found afterwards");

  const std::string changed = kestrun::DumpGff(gff);
  const std::string saved = gff.SaveToBytes();
  kestrun::TGFFFileHandler reloaded;
  try {
    reloaded.LoadFromBytes(saved, "saved.gff");
  } catch (const kestrun::EGFFError& e) {
    const bool tooLongToRead = (e.Code() == 6 || e.Code() == 10) && value.size() > kLongestReadableText;
    Check(tooLongToRead, kTarget, std::string("the changed file does not load: ") + e.what());
    return 0;
  }
  Check(kestrun::DumpGff(reloaded) == changed, kTarget, "the reloaded file differs from the changed one");
  Check(reloaded.SaveToBytes() == saved, kTarget, "saving the reloaded file gives other bytes");
  return 0;
}

} // namespace fuzz
