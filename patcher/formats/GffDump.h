#pragma once

#include "patcher/formats/UGFFHandler.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace kestrun {

// The name of a field type as shown to mod authors ("BYTE", "CExoString", ...); "UNKNOWN" for a
// number above 17.
std::string_view GffTypeName(uint32_t fieldType);

// Prints every value field of a loaded GFF, one per line, in the order SetFieldValue searches:
// path, tab, type name, tab, value. The path is the one an instruction file names the field by; a
// localised string gives a "(strref)" line and one "(lang" + N + ")" line per substring. Texts are
// shown as common::DisplayText shows them (UTF-8, backslash and control characters escaped) so each field stays on one
// line; numbers are written the same under every locale. Raises EGFFError (11, 13, 14, 15) at a damaged index, after
// the lines before it.
void DumpGff(const TGFFFileHandler& gff, std::ostream& out);
// The same lines as one text.
std::string DumpGff(const TGFFFileHandler& gff);

} // namespace kestrun
