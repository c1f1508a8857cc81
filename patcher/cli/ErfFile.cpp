/*
 * Lists an archive as text, or loads it and saves it again; either way the work goes through a
 * TERFFile that lives for one call.
 */
#include "patcher/cli/ErfFile.h"

#include "common/DisplayText.h"
#include "patcher/formats/ResourceTypes.h"
#include "patcher/formats/UERFFile.h"

namespace kestrun::cli {

void DumpErfBytes(std::string_view bytes, const std::string& /*sourceName*/, std::ostream& out) {
  TERFFile archive;
  archive.LoadFromBytes(bytes);
  // No space stands before "V1.0" because the file type brings its own, as in "MOD ".
  out << "# " << common::DisplayText(archive.FileType()) << "V1.0, " << archive.Resources().size() << " resources\n";
  for (const TERFResource& resource : archive.Resources()) {
    out << common::DisplayText(resource.ResRef()) << '\t' << ResourceTypeText(resource.type) << '\t'
        << resource.data.size() << '\n';
  }
}

void RoundtripErfFile(const std::filesystem::path& in, const std::filesystem::path& out) {
  TERFFile archive;
  archive.LoadFromFile(in);
  archive.SaveToFile(out);
}

} // namespace kestrun::cli
