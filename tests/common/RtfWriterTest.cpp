/*
 * Pins the exact RTF text that a StyledDocument turns into: the whole output for a small log, then
 * fragments for escaping, the font and colour tables and paragraph formatting. A document is built
 * with AddParagraph and chained AddRun calls, and WriteRtf returns it as one string. The
 * comparisons are on bytes, so moving a control word, a space or a CRLF fails them even where a
 * reader would show the same page.
 */
#include "common/RtfWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using common::Alignment;
using common::Rgb;
using common::StyledDocument;
using common::TextStyle;

// RTF counts font size in half-points, so these 8 points are expected as \fs16 below.
TextStyle LogStyle(Rgb colour, bool bold = false) {
  TextStyle style;
  style.fontName = "Courier New";
  style.pointSize = 8;
  style.colour = colour;
  style.bold = bold;
  return style;
}

TEST(RtfWriter, WritesAColouredLogAsACompleteDocument) {
  StyledDocument log;
  log.AddParagraph().AddRun(" \u2022 Installing {file}", LogStyle({46, 46, 46}));
  log.AddParagraph().AddRun(" \u2022 Error: C:\\x missing", LogStyle({156, 2, 2}));
  log.AddParagraph().AddRun(" \u2022 Done.", LogStyle({156, 2, 2}, true));

  // Entry 0 of the colour table is the empty one before the first semicolon, so real colours start
  // at \cf1, and the two runs of equal colour share \cf2. Of the two spaces before the bullet, the
  // first ends the control word and the second belongs to the run's text.
  EXPECT_EQ(common::WriteRtf(log),
            "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Courier New;}}\r\n"
            "{\\colortbl ;\\red46\\green46\\blue46;\\red156\\green2\\blue2;}\r\n"
            "\\viewkind4\\uc1\r\n"
            "\\pard{\\f0\\fs16\\cf1  \\'95 Installing \\{file\\}}\\par\r\n"
            "\\pard{\\f0\\fs16\\cf2  \\'95 Error: C:\\\\x missing}\\par\r\n"
            "\\pard{\\f0\\fs16\\cf2\\b  \\'95 Done.}\\par\r\n"
            "}\r\n");
}

TEST(RtfWriter, EscapesTextForCodePage1252) {
  const struct {
    const char* utf8;
    const char* rtf;
  } cases[] = {
      {"a\\b{c}d", "a\\\\b\\{c\\}d"},
      {"caf\xC3\xA9 \xE2\x80\x99", "caf\\'e9 \\'92"},    // é and right quote are in the code page
      {"\xC4\x81", "\\u257?"},                           // outside it
      {"\xEF\xBF\xBD", "\\u-3?"},                        // above 32767: negative parameter
      {"\xF0\x9F\x98\x80", "\\u-10179?\\u-8704?"},       // beyond U+FFFF: a surrogate pair
      {"tab\there\r\nline", "tab\\tab here\\line line"}, // CR dropped, LF a line break
      {"bad\xFFz", "bad?z"},                             // malformed UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(common::RtfEscapeText(c.utf8), c.rtf) << c.utf8;
}

TEST(RtfWriter, ListsFontsAndColoursOnceInOrderOfFirstUse) {
  StyledDocument doc;
  TextStyle arial;
  arial.fontName = "Arial";
  arial.colour = Rgb{255, 0, 0};
  TextStyle courier = arial;
  courier.fontName = "Courier New";
  courier.colour = Rgb{0, 0, 255};
  TextStyle unnamed; // default font, automatic colour
  unnamed.italic = true;
  unnamed.underline = true;
  unnamed.pointSize = 10.5;
  doc.AddParagraph().AddRun("a", arial).AddRun("b", courier).AddRun("c", arial).AddRun("d", unnamed);

  const std::string rtf = common::WriteRtf(doc);
  EXPECT_NE(rtf.find("{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}{\\f1\\fnil\\fcharset0 Courier New;}}"),
            std::string::npos);
  EXPECT_NE(rtf.find("{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"), std::string::npos);
  // Run c has to point back to the entries of run a. The unnamed style shares f0 instead of adding
  // a font, and its 10.5 points double to 21, so a half-point size survives.
  EXPECT_NE(rtf.find("{\\f0\\fs24\\cf1 a}{\\f1\\fs24\\cf2 b}{\\f0\\fs24\\cf1 c}{\\f0\\fs21\\cf0\\i\\ul d}"),
            std::string::npos);
}

TEST(RtfWriter, WritesParagraphFormatAndEmptyParagraphs) {
  StyledDocument doc;
  doc.AddParagraph(Alignment::Centre).AddRun("title", {});
  doc.AddParagraph();
  doc.AddParagraph(Alignment::Right, 720).AddRun("r", {});
  doc.AddParagraph(Alignment::Justify).AddRun("j", {});

  const std::string rtf = common::WriteRtf(doc);
  EXPECT_NE(rtf.find("{\\f0\\fnil\\fcharset0 Times New Roman;}"), std::string::npos) << "a default font is named";
  // Left alignment writes no word of its own, and an empty paragraph still needs its \par to keep
  // its line. Each paragraph starts with \pard, which resets the format, so the 720 twip indent
  // does not carry over to the justified one.
  EXPECT_NE(rtf.find("\\pard\\qc{\\f0\\fs24\\cf0 title}\\par\r\n"
                     "\\pard\\par\r\n"
                     "\\pard\\qr\\li720{\\f0\\fs24\\cf0 r}\\par\r\n"
                     "\\pard\\qj{\\f0\\fs24\\cf0 j}\\par\r\n"),
            std::string::npos);
}

TEST(RtfWriter, AGivenColourTableComesFirstWhetherUsedOrNot) {
  StyledDocument doc;
  doc.AddParagraph().AddRun("b", LogStyle({0, 0, 255})).AddRun("g", LogStyle({0, 255, 0}));

  // The given colours take entries 1 and 2 in their own order, although red is not used. Blue is
  // missing from them and is appended as 3, while green finds its given entry and is not listed
  // twice.
  const std::string rtf = common::WriteRtf(doc, {Rgb{255, 0, 0}, Rgb{0, 255, 0}});
  EXPECT_NE(rtf.find("{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green255\\blue0;\\red0\\green0\\blue255;}"),
            std::string::npos);
  EXPECT_NE(rtf.find("{\\f0\\fs16\\cf3 b}{\\f0\\fs16\\cf2 g}"), std::string::npos);
}

} // namespace
