/*
 * Prints a talk table as one header line and one line per entry, or copies a table file by loading
 * and saving it. DumpTlkBytes only loads the bytes and leaves the printing to DumpTlk.
 */
#include "patcher/cli/TlkDump.h"

#include "common/ByteCursor.h"
#include "common/DisplayText.h"
#include "patcher/formats/TlkChanges.h"

namespace kestrun::cli {

void DumpTlk(TTLKFileHandler& table, std::ostream& out) {
  out << "# " << common::DisplayText(common::TextUpToZero(table.FileType())) << common::DisplayText(table.FileVersion())
      << ", language " << table.LanguageID() << ", " << table.StringCount() << " entries\n";
  const TStringDataList& entries = table.Strings();
  for (size_t i = 0; i < static_cast<size_t>(entries.Count()); ++i) {
    const TTLKString& e = *entries.At(i);
    out << e.GetStrRef();
    // TlkEntryFields decides which fields appear here and in what order; size and text are added
    // after them.
    for (const auto& [name, value] : TlkEntryFields(e)) out << '\t' << name << '=' << value;
    out << "\tsize=" << e.GetStringSize() << "\ttext=" << common::DisplayText(e.GetText()) << '\n';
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
