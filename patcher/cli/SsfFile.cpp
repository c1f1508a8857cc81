/*
 * Lists the entries of a sound set as text, or copies a sound set file by loading and saving it
 * through TSSFFile.
 */
#include "patcher/cli/SsfFile.h"

#include "patcher/formats/USSFFile.h"

namespace kestrun::cli {

void DumpSsfBytes(std::string_view bytes, const std::string& /*sourceName*/, std::ostream& out) {
  TSSFFile soundSet;
  soundSet.LoadFromBytes(bytes);
  // The format name and version are fixed text here, not values taken from the loaded bytes.
  out << "# SSF V1.1, " << soundSet.EntryCount() << " entries\n";
  for (size_t slot = 0; slot < soundSet.EntryCount(); ++slot) {
    const uint32_t strRef = soundSet.StrRef(slot);
    out << slot << '\t' << SSFSlotName(slot) << '\t'
        << (strRef == kSSFNoStrRef ? std::string("none") : std::to_string(strRef)) << '\n';
  }
}

void RoundtripSsfFile(const std::filesystem::path& in, const std::filesystem::path& out) {
  TSSFFile soundSet;
  soundSet.LoadFromFile(in);
  soundSet.SaveToFile(out);
}

} // namespace kestrun::cli
