/*
 * Prints the plain text of an RTF document, ending it with a line feed unless it is empty.
 */
#include "patcher/cli/RtfFile.h"

#include "common/RtfReader.h"

namespace kestrun::cli {

void DumpRtfBytes(std::string_view bytes, const std::string& /*sourceName*/, std::ostream& out) {
  const std::string text = common::ReadRtf(bytes).PlainText();
  out << text;
  if (!text.empty() && text.back() != '\n') out << '\n';
}

} // namespace kestrun::cli
