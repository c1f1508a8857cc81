#include "patcher/cli/TlkDump.h"

#include "common/ByteCursor.h"
#include "common/DisplayText.h"

#include <charconv>
#include <cstdio>

namespace kestrun::cli {

namespace {

std::string ShortestFloat(float value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string Hex32(uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", value);
  return buffer;
}

} // namespace

void DumpTlk(TTLKFileHandler& table, std::ostream& out) {
  out << "# " << common::DisplayText(common::TextUpToZero(table.FileType())) << common::DisplayText(table.FileVersion())
      << ", language " << table.LanguageID() << ", " << table.StringCount() << " entries\n";
  const TStringDataList& entries = table.Strings();
  for (size_t i = 0; i < static_cast<size_t>(entries.Count()); ++i) {
    const TTLKString& e = *entries.At(i);
    const TSoundResRef sound = e.GetSoundResRef();
    const std::string_view soundBytes(reinterpret_cast<const char*>(sound.data()), sound.size());
    out << e.GetStrRef() << "\tflags=" << Hex32(e.GetFlags())
        << "\tsound=" << common::DisplayText(common::TextUpToZero(soundBytes)) << "\tvolume=" << e.GetVolumeVariance()
        << "\tpitch=" << e.GetPitchVariance() << "\tlength=" << ShortestFloat(e.GetSoundLength())
        << "\tsize=" << e.GetStringSize() << "\ttext=" << common::DisplayText(e.GetText()) << '\n';
  }
}

void DumpTlkBytes(std::string_view bytes, const std::string& /*sourceName*/, std::ostream& out) {
  DumpTlk(*TTLKFileHandler::FromBytes(bytes), out);
}

void RoundtripTlkFile(const std::filesystem::path& in, const std::filesystem::path& out) {
  TTLKFileHandler table(in);
  table.SaveToFile(out);
}

} // namespace kestrun::cli
