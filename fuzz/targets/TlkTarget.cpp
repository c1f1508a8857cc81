/*
 * Feeds arbitrary bytes to the talk table reader and, for a table it accepts, checks the entry
 * list, then saves, reloads and compares field by field. The saved bytes are not compared with the
 * input but with a second save made from the reloaded table, so an input may be laid out
 * differently from what the writer produces. Input refused with EHell ends the run quietly, while
 * a refusal of the saved bytes is a failure.
 */
#include "fuzz/targets/FuzzSupport.h"
#include "patcher/formats/UTLKFile.h"

#include <bit>
#include <memory>

namespace fuzz {

namespace {

constexpr std::string_view kTarget = "tlk";

// Every field the reader takes from the file, the float bit for bit.
void CheckSameTable(const kestrun::TTLKFileHandler& a, const kestrun::TTLKFileHandler& b) {
  Check(a.FileType() == b.FileType() && a.FileVersion() == b.FileVersion(), kTarget, "tags differ after reload");
  Check(a.LanguageID() == b.LanguageID(), kTarget, "language differs after reload");
  Check(a.StringCount() == b.StringCount() && a.Strings().Count() == b.Strings().Count(), kTarget,
        "entry count differs after reload");
  // Asked of `a` alone, since the check above ties both of b's counts to a's; one index then
  // serves both lists.
  Check(a.Strings().Count() == static_cast<int32_t>(a.StringCount()), kTarget,
        "StringCount disagrees with the entries held");
  for (size_t i = 0; i < static_cast<size_t>(a.Strings().Count()); ++i) {
    const kestrun::TTLKString* x = a.Strings().At(i);
    const kestrun::TTLKString* y = b.Strings().At(i);
    const std::string entry = "entry " + std::to_string(i) + ": ";
    Check(x != nullptr && y != nullptr, kTarget, entry + "missing");
    Check(x->GetStrRef() == static_cast<int32_t>(i) && y->GetStrRef() == static_cast<int32_t>(i), kTarget,
          entry + "StrRef is not its position");
    Check(x->GetText() == y->GetText(), kTarget, entry + "text differs after reload");
    // A limit, not an equality: a text of 3 bytes with a StringSize of 5 passes.
    Check(x->GetText().size() <= x->GetStringSize(), kTarget, entry + "text longer than StringSize");
    Check(x->GetStringSize() == y->GetStringSize(), kTarget, entry + "StringSize differs after reload");
    // Comparing the float's bits lets an unchanged NaN pass, though NaN == NaN is false, and tells
    // 0.0 from -0.0, which == takes as equal.
    Check(x->GetFlags() == y->GetFlags() && x->GetSoundResRef() == y->GetSoundResRef() &&
              x->GetVolumeVariance() == y->GetVolumeVariance() && x->GetPitchVariance() == y->GetPitchVariance() &&
              std::bit_cast<uint32_t>(x->GetSoundLength()) == std::bit_cast<uint32_t>(y->GetSoundLength()),
          kTarget, entry + "a numeric field differs after reload");
  }
}

// The cursor walk visits the same entries as positional access, and ends.
void CheckCursorWalk(kestrun::TTLKFileHandler& table) {
  size_t visited = 0;
  for (kestrun::TTLKString* e = table.Strings().GetFirst(); e != nullptr; e = table.Strings().GetNext()) {
    // Compares addresses, not contents, so two entries with equal text cannot pass for each other.
    Check(e == table.Strings().At(visited), kTarget, "cursor walk and positional access disagree");
    ++visited;
  }
  // Catches a walk that ends early: 3 entries with a null after the second leave `visited` at 2.
  Check(visited == static_cast<size_t>(table.Strings().Count()), kTarget, "cursor walk skipped entries");
}

} // namespace

int FuzzTlk(const uint8_t* data, size_t size) {
  std::unique_ptr<kestrun::TTLKFileHandler> loaded;
  try {
    loaded = kestrun::TTLKFileHandler::FromBytes(AsBytes(data, size));
  } catch (const kestrun::EHell&) {
    return 0;
  }
  CheckCursorWalk(*loaded);
  const std::string saved = loaded->SaveToBytes();
  std::unique_ptr<kestrun::TTLKFileHandler> reloaded;
  try {
    reloaded = kestrun::TTLKFileHandler::FromBytes(saved);
  } catch (const kestrun::EHell& e) {
    Fail(kTarget, std::string("the saved table does not load: ") + e.what());
  }
  CheckSameTable(*loaded, *reloaded);
  Check(reloaded->SaveToBytes() == saved, kTarget, "saving the reloaded table gives other bytes");
  return 0;
}

} // namespace fuzz
