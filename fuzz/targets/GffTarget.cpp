#include "fuzz/targets/FuzzSupport.h"
#include "patcher/formats/GffDump.h"
#include "patcher/formats/UGFFHandler.h"

#include <sstream>
#include <unordered_set>
#include <utility>
#include <vector>

namespace fuzz {

namespace {

constexpr std::string_view kTarget = "gff";
// Paths whose look-up is checked; the walk can reach millions of fields in a file that shares
// structs, and the first few are enough to exercise the index.
constexpr size_t kCheckedPaths = 256;

// The dump's text and, when the walk met a damaged index, the error that stopped it.
struct Dump {
  std::string text;
  std::string error;
  bool operator==(const Dump&) const = default;
};

Dump DumpOf(const kestrun::TGFFFileHandler& gff) {
  std::ostringstream out;
  Dump dump;
  try {
    kestrun::DumpGff(gff, out);
  } catch (const kestrun::EGFFError& e) {
    dump.error = std::to_string(e.Code()) + " " + e.what();
  }
  dump.text = out.str();
  return dump;
}

// A path names the first field the walk meets with it: FindField must return that field (a
// localised string through its "(strref)" selector). Paths holding "(" are left out, since a
// selector in a label makes the search's choice depend on other fields.
void CheckPathLookUps(const kestrun::TGFFFileHandler& gff) {
  std::vector<std::pair<uint32_t, std::string>> walked;
  try {
    gff.WalkValueFields([&](uint32_t field, const std::string& path) {
      if (walked.size() < kCheckedPaths) walked.emplace_back(field, path);
    });
  } catch (const kestrun::EGFFError&) {
    // the dump reports the same error; the paths met before it still count
  }
  std::unordered_set<std::string> seen;
  for (const auto& [field, path] : walked) {
    if (path.find('(') != std::string::npos || !seen.insert(path).second) continue;
    const bool localised = gff.GetField(field).FieldType == kestrun::gftCExoLocString;
    const kestrun::TGFF_Field* found = gff.FindField(localised ? path + "(strref)" : path);
    Check(found == &gff.Fields()[field], kTarget, "FindField misses the first field of path " + path);
  }
}

// A field added to the root of any loaded file is found by the path the addition returns, before
// and after a save, and the saved file loads.
void CheckAddition(const std::string& bytes) {
  kestrun::TGFFFileHandler gff;
  gff.LoadFromBytes(bytes, "fuzz.gff");
  kestrun::TGFFAddResult added;
  try {
    added = gff.AddField({.Label = "FuzzAdded", .Type = kestrun::gftByte, .Value = "7"});
  } catch (const kestrun::EGFFError&) {
    return; // a damaged index on the walk; SetFieldValue raises the same
  }
  if (!added.Done()) return; // the root holds the label with another type
  const kestrun::TGFF_Field* found = gff.FindField(added.Path);
  Check(found != nullptr && found->FieldType == kestrun::gftByte, kTarget, "the added field is not found");
  kestrun::TGFFFileHandler reloaded;
  try {
    reloaded.LoadFromBytes(gff.SaveToBytes(), "added.gff");
  } catch (const kestrun::EGFFError& e) {
    Fail(kTarget, std::string("the file with an added field does not load: ") + e.what());
  }
  Check(reloaded.FindField(added.Path) == &reloaded.Fields()[found - gff.Fields().data()], kTarget,
        "the added field is not found after a save");
}

} // namespace

int FuzzGff(const uint8_t* data, size_t size) {
  kestrun::TGFFFileHandler loaded;
  try {
    loaded.LoadFromBytes(AsBytes(data, size), "fuzz.gff");
  } catch (const kestrun::EGFFError&) {
    Check(!loaded.Loaded(), kTarget, "a refused load left the handler loaded");
    return 0;
  }
  const Dump dump = DumpOf(loaded);
  CheckPathLookUps(loaded);

  const std::string saved = loaded.SaveToBytes();
  kestrun::TGFFFileHandler reloaded;
  try {
    reloaded.LoadFromBytes(saved, "saved.gff");
  } catch (const kestrun::EGFFError& e) {
    Fail(kTarget, std::string("the saved file does not load: ") + e.what());
  }
  Check(reloaded.Structs().size() == loaded.Structs().size() && reloaded.Fields().size() == loaded.Fields().size() &&
            reloaded.Labels() == loaded.Labels(),
        kTarget, "the reloaded file has other tables");
  Check(DumpOf(reloaded) == dump, kTarget, "the reloaded file dumps differently");
  Check(reloaded.SaveToBytes() == saved, kTarget, "saving the reloaded file gives other bytes");
  CheckAddition(saved);
  return 0;
}

} // namespace fuzz
