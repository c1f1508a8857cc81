/*
 * Checks that an ERF archive survives a save and a reload, and that removing a resource and
 * putting it back loses nothing. An input the reader refuses ends the run quietly with 0. Once a
 * load succeeds, the bytes under test come from the archive's own writer, so a refusal after that
 * counts as a failure. The round trip is checked first, and the removal then works on a copy of
 * the loaded archive.
 */
#include "fuzz/targets/FuzzSupport.h"
#include "patcher/formats/UERFFile.h"

namespace fuzz {

namespace {

constexpr std::string_view kTarget = "erf";

// Gives the same day at each call, so what the archive takes from its clock does not depend on
// when an input is run.
std::chrono::sys_days FixedDay() { return std::chrono::sys_days(std::chrono::days(20000)); }

// Every value the reader takes from the file.
void CheckSameArchive(const kestrun::TERFFile& a, const kestrun::TERFFile& b) {
  Check(a.FileType() == b.FileType(), kTarget, "type differs after reload");
  Check(a.BuildYear() == b.BuildYear() && a.BuildDay() == b.BuildDay(), kTarget, "build date differs after reload");
  Check(a.DescriptionStrRef() == b.DescriptionStrRef(), kTarget, "description StrRef differs after reload");
  const auto stringsA = a.LocalizedStrings();
  const auto stringsB = b.LocalizedStrings();
  // Check throws on a mismatch, so the loop below can index both lists by the size of the first.
  Check(stringsA.size() == stringsB.size(), kTarget, "localized strings differ after reload");
  for (size_t i = 0; i < stringsA.size(); ++i) {
    Check(stringsA[i].languageId == stringsB[i].languageId && stringsA[i].text == stringsB[i].text, kTarget,
          "localized string " + std::to_string(i) + " differs after reload");
  }
  Check(a.Resources().size() == b.Resources().size(), kTarget, "resource count differs after reload");
  for (size_t i = 0; i < a.Resources().size(); ++i) {
    const kestrun::TERFResource& x = a.Resources()[i];
    const kestrun::TERFResource& y = b.Resources()[i];
    Check(x.resRefBytes == y.resRefBytes && x.type == y.type && x.unused == y.unused && x.resourceId == y.resourceId &&
              x.data == y.data,
          kTarget, "resource " + std::to_string(i) + " differs after reload");
  }
}

// Turns the reader's own error into a FuzzFailure, because the bytes were written by SaveToBytes
// and must load. Other exceptions pass through unchanged.
kestrun::TERFFile Reload(const std::string& saved, const char* what) {
  kestrun::TERFFile reloaded;
  try {
    reloaded.LoadFromBytes(saved);
  } catch (const kestrun::EERFError& e) {
    Fail(kTarget, std::string(what) + " does not load: " + e.what());
  }
  return reloaded;
}

// Removing the first resource and putting it back leaves an archive that reloads equal.
void CheckRemoveAndPutBack(kestrun::TERFFile archive) {
  if (archive.Resources().empty()) return;
  // A copy, not a reference: Remove takes this element out of the archive, and its type and data
  // are still needed afterwards.
  const kestrun::TERFResource first = archive.Resources().front();
  const std::string resRef(first.ResRef());
  // Compares addresses, so a later resource with the same name and type does not pass for the
  // first one.
  Check(archive.Find(resRef, first.type) == &archive.Resources().front(), kTarget, "Find misses the first resource");
  // An empty name is only looked up; the removal below is not tried with it.
  if (resRef.empty()) return;
  Check(archive.Remove(resRef, first.type), kTarget, "Remove misses the first resource");
  // With duplicates in the archive this holds only if Remove takes out all the matches. A second
  // match left behind would also make the Put below a replacement.
  Check(archive.Find(resRef, first.type) == nullptr, kTarget, "a removed resource is still found");
  Check(!archive.Put(resRef, first.type, std::string(first.data.View())), kTarget,
        "a removed resource is replaced instead of added");
  const std::string saved = archive.SaveToBytes();
  const kestrun::TERFFile reloaded = Reload(saved, "the changed archive");
  Check(reloaded.Find(resRef, first.type) != nullptr && reloaded.Find(resRef, first.type)->data == first.data, kTarget,
        "the resource put back is lost");
  CheckSameArchive(archive, reloaded);
}

} // namespace

int FuzzErf(const uint8_t* data, size_t size) {
  kestrun::TERFFile loaded;
  loaded.SetClock(FixedDay);
  try {
    loaded.LoadFromBytes(AsBytes(data, size));
  } catch (const kestrun::EERFError&) {
    return 0;
  }
  const std::string saved = loaded.SaveToBytes();
  const kestrun::TERFFile reloaded = Reload(saved, "the saved archive");
  CheckSameArchive(loaded, reloaded);
  Check(reloaded.SaveToBytes() == saved, kTarget, "saving the reloaded archive gives other bytes");
  CheckRemoveAndPutBack(loaded);
  return 0;
}

} // namespace fuzz
