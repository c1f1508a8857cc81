/*
 * RTF text, mostly written out by hand, is read into a document of paragraphs and styled runs, and
 * the result is compared with a model built in code. Some tests look only at the plain text,
 * others at runs, alignment and indent. Broken, cut and very deeply nested input must still give
 * the text that can be read. The last test sends a document through the writer and back, so reader
 * and writer have to agree.
 */
#include "common/RtfReader.h"

#include "common/RtfWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using common::Alignment;
using common::ReadRtf;
using common::Rgb;
using common::StyledDocument;
using common::TextRun;
using common::TextStyle;

// Comparing a list of paragraph texts keeps a paragraph end apart from a line break inside a
// paragraph, which both show as a line end in the document's plain text.
std::vector<std::string> Texts(const StyledDocument& doc) {
  std::vector<std::string> texts;
  for (const auto& paragraph : doc.paragraphs) texts.push_back(paragraph.PlainText());
  return texts;
}

// The blank after \deff0 ends that control word and is not text, so the result starts with the
// body's first character.
std::string BodyText(const std::string& body) { return ReadRtf("{\\rtf1\\ansi\\deff0 " + body + "}").PlainText(); }

// Everything not set here keeps the default of TextStyle, so a comparison also shows that the
// reader added no other formatting.
TextStyle Style(const char* font, double size) {
  TextStyle style;
  style.fontName = font;
  style.pointSize = size;
  return style;
}

// Shaped like what word processors save: generator and document information, a style sheet, a
// font with panose data, a picture, bookmarks, paragraph properties they add everywhere.
const std::string kWordProcessorDocument =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1033"
    "{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
    "{\\f1\\froman\\fprq2\\fcharset0{\\*\\panose 02020603050405020304}Times New Roman;}}\r\n"
    "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green77\\blue187;}\r\n"
    "{\\stylesheet{ Normal;}{\\s1 heading 1;}}\r\n"
    "{\\info{\\title Readme}{\\author Someone}}\r\n"
    "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
    "\\pard\\qc\\f1\\fs32\\b Mod Title\\b0\\par\r\n"
    "\\pard\\sa200\\sl276\\slmult1\\f0\\fs20 It\\'92s here \\u8217\\'92 and {\\i italic {\\cf2 blue}} back\\par\r\n"
    "{\\pict\\wmetafile8\\picw100\\pich100 0100090000037800{}abc}\\par\r\n"
    "\\li720 Indented {\\*\\bkmkstart x}{\\*\\bkmkend x}text\\tab end\\line second\\par\r\n"
    "}\r\n";

TEST(RtfReader, ReadsWhatWordProcessorsWrite) {
  const StyledDocument doc = ReadRtf(kWordProcessorDocument);

  ASSERT_EQ(Texts(doc), (std::vector<std::string>{"Mod Title", "It\u2019s here \u2019 and italic blue back", "",
                                                  "Indented text\tend\nsecond"}));
  // \fs counts half points, so \fs32 is 16 points here and \fs20 is 10 below.
  TextStyle title = Style("Times New Roman", 16);
  title.bold = true;
  EXPECT_EQ(doc.paragraphs[0].runs, (std::vector<TextRun>{{"Mod Title", title}}));
  EXPECT_EQ(doc.paragraphs[0].alignment, Alignment::Centre);

  const TextStyle body = Style("Arial", 10);
  TextStyle italic = body;
  italic.italic = true;
  TextStyle blue = italic;
  // The colour table opens with an empty entry 0, so \cf2 is the second colour written out: 0, 77,
  // 187.
  blue.colour = Rgb{0, 77, 187};
  // A new run starts where the style changes, so the italic group splits at the colour. Leaving
  // the groups brings the body style back without any control word.
  EXPECT_EQ(doc.paragraphs[1].runs,
            (std::vector<TextRun>{
                {"It\u2019s here \u2019 and ", body}, {"italic ", italic}, {"blue", blue}, {" back", body}}));
  EXPECT_EQ(doc.paragraphs[1].alignment, Alignment::Left);
  // \li720 comes after the picture's \par and so applies only from the next paragraph on.
  EXPECT_EQ(doc.paragraphs[2].leftIndentTwips, 0);
  EXPECT_EQ(doc.paragraphs[3].leftIndentTwips, 720);
}

// Shaped like the output of another family of word processors: associated fonts, a colour table
// without a blank after its name, "\plain" with a style on every paragraph, control words ended by
// a line end, "\u" with an escaped fallback.
TEST(RtfReader, ReadsOtherWordProcessorDialects) {
  const StyledDocument doc = ReadRtf(
      "{\\rtf1\\ansi\\deff3\\adeflang1025\n"
      "{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Times New Roman;}{\\f3\\froman\\fprq2\\fcharset0 DejaVu Serif;}"
      "{\\f4\\froman\\fprq2\\fcharset0 Courier New;}}\n"
      "{\\colortbl;\\red0\\green0\\blue0;\\red156\\green2\\blue2;}\n"
      "{\\stylesheet{\\s0\\snext0\\rtlch\\af7\\afs24 \\ltrch\\hich\\af3\\loch\\cf0\\f3\\fs24 Normal;}}"
      "{\\*\\generator Some/7.4}{\\info{\\creatim\\yr0\\mo0}}{\\*\\userprops}\\deftab720\n"
      "{\\*\\pgdsctbl\n{\\pgdsc0\\pgdscuse451 Default Page Style;}}\n"
      "{\\*\\ftnsep\\chftnsep}\\pgndec\\pard\\plain \\s0\\rtlch\\af7\\afs24 \\ltrch\\hich\\af3\\loch\\cf0\\f3\\fs24\\ql"
      "{\\hich\\af4\\loch\\cf2\\fs16\\f4\n \\u8226\\'95 }{\\hich\\af4\\loch\\cf2\\fs16\\b\\f4\\loch\n"
      "Error: caf\\u233\\'e9}\n\\par \\pard\\plain \\s0\\cf0\\f3\\fs24\\qc\\li720\\ri0\\lin720{\\cf0 Next}\n\\par }");
  // The first text starts with a blank. The line end after \f4 already ended that control word, so
  // the blank that follows is text.
  ASSERT_EQ(Texts(doc), (std::vector<std::string>{" \u2022 Error: caf\u00E9", "Next"}));
  // \fs16 gives 8 points. The associated font and size (\af, \afs) must not replace those set by
  // \f and \fs, or the name and size here would differ.
  TextStyle log = Style("Courier New", 8);
  log.colour = Rgb{156, 2, 2};
  // \b stands in the second group only, so the bullet before it stays plain.
  TextStyle bold = log;
  bold.bold = true;
  EXPECT_EQ(doc.paragraphs[0].runs, (std::vector<TextRun>{{" \u2022 ", log}, {"Error: caf\u00E9", bold}}));
  // \cf0 selects the empty first entry, which means the default colour and not black.
  EXPECT_EQ(doc.paragraphs[1].runs, (std::vector<TextRun>{{"Next", Style("DejaVu Serif", 12)}}));
  EXPECT_EQ(doc.paragraphs[1].alignment, Alignment::Centre);
  EXPECT_EQ(doc.paragraphs[1].leftIndentTwips, 720);
}

TEST(RtfReader, DecodesEscapesSymbolsAndUnicode) {
  const struct {
    const char* body;
    const char* text;
  } cases[] = {
      {"a\\~b\\-c\\_d", "a\u00A0bc\u2011d"},
      {"\\{\\}\\\\", "{}\\"},
      {"Uninstall\\cf1\\ located", "Uninstall located"}, // "\ " stands for a space
      {"\\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote", "\u2014\u2013\u2022\u2018\u2019\u201C\u201D"},
      {"caf\\'e9 \\'95 \\'80", "caf\u00E9 \u2022 \u20AC"},
      {"caf\xE9", "caf\u00E9"},                    // raw 8-bit text is in the code page too
      {"\\u8217?s \\u8217 ?s", "\u2019s \u2019s"}, // the fallback is skipped, the delimiter is not text
      {"\\uc2\\u8364\\'80\\'80x \\uc0\\u8364 y", "\u20ACx \u20ACy"},
      {"\\u-3?|\\u-10179?\\u-8704?|\\u-8704?", "\uFFFD|\U0001F600|\uFFFD"},
      {"{\\uc2 \\u8217??}x?", "\u2019x?"}, // \uc is restored with the group
      {"a\\par b\\line c\\tab d", "a\nb\nc\td"},
      {"a\\\r\nb", "a\nb"}, // a backslash before a line end is a paragraph
      {"\\unknownword12 x\\foo-3bar", "xbar"},
      {"a\r\nb\tc", "ab\tc"},
      {"\\'4", ""},
      {"a\\'0d\\u13?\\'07\\'0ab", "a\nb"}, // escaped control characters show nothing
      {"{\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt link}}", "link"},
      {"a{\\v hidden}b\\v c\\v0 d\\v e\\plain f", "abdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(BodyText(c.body), c.text) << c.body;
}

TEST(RtfReader, GroupsAndResetsScopeFormatting) {
  // B switches off two properties inside a group, and C has them back once the group ends. \plain
  // then clears everything for D.
  const StyledDocument doc = ReadRtf(
      "{\\rtf1{\\colortbl;\\red1\\green2\\blue3;}"
      "\\b\\i\\ul\\cf1\\fs16 A{\\b0\\ul0 B}C\\plain D\\ulw E\\ulnone\\i1 F\\i0\\cf99 G\\cf0 H\\fs J}");
  ASSERT_EQ(doc.paragraphs.size(), 1u);
  TextStyle a;
  a.bold = a.italic = a.underline = true;
  a.colour = Rgb{1, 2, 3};
  a.pointSize = 8;
  TextStyle b = a;
  b.bold = b.underline = false;
  TextStyle underlined;
  underlined.underline = true;
  TextStyle italic;
  italic.italic = true;
  // G, H and J form one run because their styles are equal: \cf99 lies outside the table and gives
  // the default colour, as \cf0 does, and \fs without a number leaves the default size.
  EXPECT_EQ(
      doc.paragraphs[0].runs,
      (std::vector<TextRun>{{"A", a}, {"B", b}, {"C", a}, {"D", {}}, {"E", underlined}, {"F", italic}, {"GHJ", {}}}));
}

TEST(RtfReader, ReadsFlatFontTablesAndTheDefaultFont) {
  // The table mixes entries that are only separated by semicolons with one in its own group.
  // \deff1 makes font 1 the default before any \f is met.
  const StyledDocument doc = ReadRtf(
      "{\\rtf1\\ansi\\deff1{\\fonttbl\\f0\\fswiss Arial;\\f1\\fmodern Courier New;{\\f2 Caf\\'e9}}"
      "a\\f0 b\\f2 c\\f7 d\\plain e}");
  ASSERT_EQ(doc.paragraphs.size(), 1u);
  std::vector<std::string> fonts;
  for (const TextRun& run : doc.paragraphs[0].runs) fonts.push_back(run.style.fontName);
  // Font 7 is not in the table and gives an empty name, not the font used before it. \plain
  // returns to the default font.
  EXPECT_EQ(fonts, (std::vector<std::string>{"Courier New", "Arial", "Caf\u00E9", "", "Courier New"}));
}

TEST(RtfReader, ReadsParagraphAlignmentAndIndent) {
  // The fourth paragraph has no \par and is ended by the closing brace. A negative indent is kept
  // as it is.
  const StyledDocument doc = ReadRtf("{\\rtf1\\qc a\\par\\qr b\\par\\pard\\qj\\li-200 c\\par\\pard\\li1440 d\\ql}");
  ASSERT_EQ(doc.paragraphs.size(), 4u);
  EXPECT_EQ(doc.paragraphs[0].alignment, Alignment::Centre);
  EXPECT_EQ(doc.paragraphs[1].alignment, Alignment::Right);
  EXPECT_EQ(doc.paragraphs[2].alignment, Alignment::Justify);
  EXPECT_EQ(doc.paragraphs[2].leftIndentTwips, -200);
  EXPECT_EQ(doc.paragraphs[3].alignment, Alignment::Left);
  EXPECT_EQ(doc.paragraphs[3].leftIndentTwips, 1440);
}

TEST(RtfReader, ReadsMessageBoxFragmentsInTheStandardFrame) {
  // The fragment has no header, font table or colour table of its own, so its font and colour
  // numbers refer to the tables of the frame.
  const std::string wrapped = common::WrapRtfFragment("\\cf10 Failure\\par\r\n\\cf3\\b Deleted\\b0  x", 12);
  EXPECT_EQ(wrapped.substr(0, 40), "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang103");
  // The size of 12 points is written as \fs24. The frame's own \cf1 comes before the fragment, so
  // a colour set by the fragment wins.
  EXPECT_NE(wrapped.find("\\viewkind4\\uc1\\pard\\cf1\\f0\\fs24 \\cf10 Failure"), std::string::npos);
  EXPECT_EQ(wrapped.substr(wrapped.size() - 3), "\r\n}");

  const StyledDocument doc = ReadRtf(wrapped);
  ASSERT_EQ(Texts(doc), (std::vector<std::string>{"Failure", "Deleted x"}));
  TextStyle red = Style("Times New Roman", 12);
  // In the frame's table 10 is red, 3 is green and, further below, 16 is white. Changing the order
  // of that table would recolour existing fragments.
  red.colour = Rgb{255, 0, 0};
  TextStyle green = Style("Times New Roman", 12);
  green.colour = Rgb{0, 128, 0};
  TextStyle greenBold = green;
  greenBold.bold = true;
  EXPECT_EQ(doc.paragraphs[0].runs, (std::vector<TextRun>{{"Failure", red}}));
  // Two blanks follow \b0. The first ends the control word and the second is text, so the run is "
  // x".
  EXPECT_EQ(doc.paragraphs[1].runs, (std::vector<TextRun>{{"Deleted", greenBold}, {" x", green}}));

  const std::string complete = "{\\rtf1 \\cf6 whole}";
  // Text that is already a complete RTF document must come back unchanged, not wrapped twice.
  EXPECT_EQ(common::WrapRtfFragment(complete, 12), complete);
  EXPECT_EQ(ReadRtf(common::WrapRtfFragment("\\cf6 a\\cf16 b", 10)).paragraphs[0].runs.back().style.colour,
            (Rgb{255, 255, 255}));
}

TEST(RtfReader, TakesNonRtfInputAsPlainText) {
  // \r\n, \n and \r each end a line, and \r\n counts once. The empty line in the middle is kept,
  // while the final line end adds no paragraph.
  EXPECT_EQ(Texts(ReadRtf("Line one\r\nLine two\n\nLast\rx\n")),
            (std::vector<std::string>{"Line one", "Line two", "", "Last", "x"}));
  // 0xE9 followed by 0x1A is not valid UTF-8, so the text is read in the 8-bit code page. The
  // control character vanishes but the tab stays. The next line is valid UTF-8 and is taken as
  // such.
  EXPECT_EQ(ReadRtf("caf\xE9\x1A\tx").PlainText(), "caf\u00E9\tx");
  EXPECT_EQ(ReadRtf("caf\xC3\xA9").PlainText(), "caf\u00E9");
  EXPECT_EQ(ReadRtf("\xEF\xBB\xBFx").PlainText(), "x");
  // Marked as UTF-8 but malformed: the bad bytes are replaced, so the model holds only UTF-8.
  EXPECT_EQ(ReadRtf("\xEF\xBB\xBF"
                    "caf\xE9 \xC3\xA9\xFF")
                .PlainText(),
            "caf\uFFFD \u00E9\uFFFD");
  EXPECT_TRUE(ReadRtf("").paragraphs.empty());
  // White space before the opening brace must not turn RTF into plain text.
  EXPECT_EQ(ReadRtf("  \r\n{\\rtf1 a}").PlainText(), "a");
}

TEST(RtfReader, EndsBrokenDocumentsGracefully) {
  // Numbers too large for an int must not upset the text around them, and a code point out of
  // range becomes U+FFFD. \bin999999999 claims more bytes than are left and takes the rest. With
  // \bin4 the bytes `}}{\` are skipped unread, so the brace after them closes the picture and " b"
  // is text again. A control word of 5000 letters is dropped whole.
  const struct {
    std::string rtf;
    std::string text;
  } cases[] = {
      {"{\\rtf1 a\\par b}} after", "a\nb"}, // text after the outermost group is not read
      {"{\\rtf1 {\\b a", "a"},              // missing braces
      {"{\\rtf1 a\\", "a"},                 // ends inside a control word
      {"{\\rtf1 a\\'", "a"},
      {"{\\rtf1\\fs99999999999999999999 a\\li-99999999999 b\\u99999999?c}", "ab\uFFFDc"},
      {"{\\rtf1 a{\\bin999999999 xyz}}", "a"},
      {"{\\rtf1 a{\\pict\\bin4 }}{\\} b}", "a b"}, // binary data may hold braces
      {"{\\rtf1 " + std::string(100, 'x') + "\\" + std::string(5000, 'q') + " y}", std::string(100, 'x') + "y"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadRtf(c.rtf).PlainText(), c.text) << c.rtf;

  // Every prefix of a real document reads without harm and keeps the text read so far.
  for (size_t size = 0; size <= kWordProcessorDocument.size(); ++size) {
    const StyledDocument doc = ReadRtf(kWordProcessorDocument.substr(0, size));
    // The position found plus 5 lies just behind "Title". From that length on a prefix holds the
    // complete heading, whatever follows is cut at any byte.
    if (size >= kWordProcessorDocument.find("Title\\b0") + 5) {
      ASSERT_FALSE(doc.paragraphs.empty()) << size;
      EXPECT_EQ(doc.paragraphs[0].PlainText(), "Mod Title") << size;
    }
  }
}

TEST(RtfReader, SurvivesDeepNesting) {
  std::string nested = "{\\rtf1 ";
  for (int i = 0; i < 100; ++i) nested += "{\\b0";
  nested += " shallow";
  for (int i = 0; i < 100; ++i) nested += "}";
  // A hundred levels are still read. The blank before "shallow" only ends the last \b0, so the
  // text starts without one.
  EXPECT_EQ(ReadRtf(nested + " end}").PlainText(), "shallow end");

  // At a million levels the text inside is given up, but the braces are still counted. That is how
  // "b" is recognised as text of the outermost group again.
  const std::string deep = "{\\rtf1 a" + std::string(1'000'000, '{') + "lost" + std::string(1'000'000, '}') + "b}";
  EXPECT_EQ(ReadRtf(deep).PlainText(), "ab");
  // The same depth without any closing brace must end just as quietly.
  EXPECT_EQ(ReadRtf("{\\rtf1 a" + std::string(1'000'000, '{')).PlainText(), "a");
}

TEST(RtfReader, ReadsBackWhatTheWriterWrites) {
  StyledDocument doc;
  TextStyle log;
  log.fontName = "Courier New";
  log.pointSize = 8;
  log.colour = Rgb{4, 32, 152};
  TextStyle status = log;
  status.bold = true;
  status.colour = Rgb{2, 97, 17};
  TextStyle other;
  other.fontName = "Arial";
  other.italic = true;
  other.underline = true;
  other.pointSize = 10.5;
  // The braces and the backslash are RTF syntax and survive only if the writer escapes them.
  doc.AddParagraph().AddRun(" \u2022 Copying {a}\\b.2da", log);
  doc.AddParagraph(Alignment::Centre, 360).AddRun(" \u2022 Done.", status).AddRun(" \u0101\U0001F600\t\u20AC", other);
  doc.AddParagraph();
  doc.AddParagraph(Alignment::Justify).AddRun("line\nbreak", log);

  // The whole model is compared, so the empty paragraph, the line end inside a run, the alignments
  // and the indent of 360 must all come back too.
  EXPECT_EQ(ReadRtf(common::WriteRtf(doc)), doc);
}

} // namespace
