#pragma once

#include "common/RichText.h"

#include <string>
#include <string_view>
#include <vector>

namespace common {

// Writes `document` as a complete RTF document in code page 1252 that word processors open with
// fonts, sizes and colours intact. The font table lists every font a run names, in order of first
// use (a run without a font name takes the first one; "Times New Roman" when no run names one); the
// colour table lists every colour used after the automatic entry. Each paragraph ends with "\par";
// each run is one group with its font, size, colour, bold, italic and underline.
// Reading the result with ReadRtf gives the same paragraphs and runs back.
std::string WriteRtf(const StyledDocument& document);
// The same, with a colour table that begins with `colourTable` in that order, used or not (so a
// reader finds a fixed set of colours at fixed numbers), followed by any other colour a run uses.
std::string WriteRtf(const StyledDocument& document, const std::vector<Rgb>& colourTable);

// UTF-8 text as RTF body text: "\", "{" and "}" escaped, tab as "\tab", "\n" as "\line", other
// bytes from 0x80 of the code page as "\'hh", characters outside it as "\uN?" (UTF-16 units, so
// characters beyond U+FFFF become two). Malformed UTF-8 bytes become "?"; CR is dropped.
std::string RtfEscapeText(std::string_view utf8);

} // namespace common
