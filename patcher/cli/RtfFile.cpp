#include "patcher/cli/RtfFile.h"

#include "common/FileHelpers.h"
#include "common/RtfReader.h"

namespace kestrun::cli {

void DumpRtfFile(const std::filesystem::path& file, std::ostream& out) {
  const std::string text = common::ReadRtf(common::ReadWholeFile(file)).PlainText();
  out << text;
  if (!text.empty() && text.back() != '\n') out << '\n';
}

} // namespace kestrun::cli
