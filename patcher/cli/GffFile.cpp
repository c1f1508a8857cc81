#include "patcher/cli/GffFile.h"

#include "patcher/formats/GffDump.h"
#include "patcher/formats/UGFFHandler.h"

namespace kestrun::cli {

void DumpGffBytes(std::string_view bytes, const std::string& sourceName, std::ostream& out) {
  TGFFFileHandler gff;
  gff.LoadFromBytes(bytes, sourceName);
  DumpGff(gff, out);
}

void RoundtripGffFile(const std::filesystem::path& in, const std::filesystem::path& out) {
  TGFFFileHandler gff;
  gff.LoadFromFile(in.string());
  gff.SaveToFile(out.string());
}

} // namespace kestrun::cli
