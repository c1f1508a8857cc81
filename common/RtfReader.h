#pragma once

#include "common/RichText.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace common {

// Reads an RTF document (the bytes of a file) into the styled-paragraph model: font and colour
// tables, "\'hh" in the declared code page (1252; other code pages are read as 1252), "\uN" with
// its fallback skipped per "\ucN", paragraphs, line breaks, tabs, bold, italic, underline, colour,
// size, font, alignment and left indent, with groups saving and restoring formatting. Hidden text
// ("\v"), pictures, style sheets, document information, headers, footers and other non-text
// destinations are left out; unknown control words are ignored.
// Never raises and never recurses: nesting deeper than a fixed limit is left out, and a truncated
// document or one with unbalanced braces ends where its text ends. Bytes that do not begin with
// "{\rtf" are read as plain text, one paragraph per line (UTF-8 when they are valid UTF-8 or begin
// with a UTF-8 byte-order mark, malformed bytes then becoming U+FFFD, else code page 1252).
StyledDocument ReadRtf(std::string_view bytes);

// The colour table that frames the remover's report and prompts: the automatic colour, then the
// sixteen standard colours (1 black, 2 maroon ... 10 red 255,0,0 ... 16 white).
std::string_view StandardColourTable();

// The opening of the remover's documents: "{\rtf1\ansi\ansicpg1252\deff0\deflang1033" + a font
// table with "Times New Roman" as font 0 + CR LF + the standard colour table + CR LF +
// "\viewkind4\uc1\pard\cf1\f0\fs" + `halfPoints` + " ".
std::string StandardFrameOpening(int32_t halfPoints);

// A message-box prompt as a complete RTF document. A prompt that begins with "{\rtf1" is returned
// unchanged; any other is a fragment and is wrapped in a code page 1252 frame with "Times New
// Roman" as font 0, the standard colour table, colour 1 and the size `pointSize` (so "\cf10" in
// the fragment is red).
std::string WrapRtfFragment(std::string_view prompt, int32_t pointSize);

} // namespace common
