#include "patcher/cli/GffFile.h"

#include "common/FileHelpers.h"
#include "patcher/formats/GffDump.h"
#include "patcher/formats/UGFFHandler.h"

namespace kestrun::cli {

namespace {

// A file whose tree holds a damaged index loads, since a run meets the damage only on the paths it
// walks; both file tools walk the whole tree, so that they accept and refuse the same files, with
// the same message.
void LoadWholeTree(TGFFFileHandler& gff, std::string_view bytes, const std::string& sourceName) {
  gff.LoadFromBytes(bytes, sourceName);
  gff.WalkValueFields([](uint32_t, const std::string&) {});
}

} // namespace

void DumpGffBytes(std::string_view bytes, const std::string& sourceName, std::ostream& out) {
  TGFFFileHandler gff;
  LoadWholeTree(gff, bytes, sourceName);
  DumpGff(gff, out);
}

void RoundtripGffFile(const std::filesystem::path& in, const std::filesystem::path& out) {
  TGFFFileHandler gff;
  LoadWholeTree(gff, common::ReadWholeFile(in), in.string());
  gff.SaveToFile(out.string());
}

} // namespace kestrun::cli
