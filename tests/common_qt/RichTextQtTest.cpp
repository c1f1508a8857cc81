/*
 * Tests how styled text reaches a QTextDocument: by replacing its content, inserting at a cursor
 * or appending a paragraph, with web addresses turned into links on the way. A paragraph becomes a
 * text block and a run becomes one or more fragments with a character format, which Fragments and
 * BlockAt read back for comparison. The last test starts from RTF text and so covers the reader
 * too. Palette and screen are queried, so a QGuiApplication must exist before the tests run.
 */
#include "common/qt/RichTextQt.h"

#include "common/RtfReader.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <vector>

namespace {

using common::Alignment;
using common::LinkDetection;
using common::Rgb;
using common::StyledDocument;
using common::TextStyle;

struct Fragment {
  QString text;
  QTextCharFormat format;
};

// Qt joins neighbouring text of equal format into one fragment, so the count reflects changes of
// format and not the number of AddRun calls.
std::vector<Fragment> Fragments(const QTextBlock& block) {
  std::vector<Fragment> fragments;
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    fragments.push_back({it.fragment().text(), it.fragment().charFormat()});
  }
  return fragments;
}

// A number out of range gives an invalid block, whose text is empty too. The check for an empty
// paragraph therefore relies on the block count asserted before it.
QTextBlock BlockAt(const QTextDocument& document, int number) { return document.findBlockByNumber(number); }

TEST(RichTextQt, FillsBlocksWithParagraphAndRunFormats) {
  StyledDocument source;
  TextStyle title;
  title.bold = true;
  title.pointSize = 16;
  title.fontName = "Times New Roman";
  title.colour = Rgb{255, 0, 0};
  TextStyle italic;
  italic.italic = true;
  italic.underline = true;
  source.AddParagraph(Alignment::Centre).AddRun("Title", title).AddRun(" plain", {});
  source.AddParagraph(Alignment::Justify);
  source.AddParagraph(Alignment::Right, 1440).AddRun("one\ntwo", italic);

  QTextDocument document;
  // Old content of two blocks is there to be replaced; if it were kept, the count of three below
  // would fail.
  document.setPlainText("old content\nand more");
  common::SetStyledDocument(document, source);

  ASSERT_EQ(document.blockCount(), 3);
  EXPECT_EQ(BlockAt(document, 0).blockFormat().alignment(), Qt::AlignHCenter);
  EXPECT_EQ(BlockAt(document, 1).blockFormat().alignment(), Qt::AlignJustify);
  EXPECT_EQ(BlockAt(document, 1).text(), "");
  EXPECT_EQ(BlockAt(document, 2).blockFormat().alignment(), Qt::AlignRight);
  // The indent is in twips, 1440 to the inch, so the margin equals the screen's dots per inch: 96
  // pixels at 96 dpi.
  EXPECT_DOUBLE_EQ(BlockAt(document, 2).blockFormat().leftMargin(),
                   QGuiApplication::primaryScreen()->logicalDotsPerInch());

  const auto first = Fragments(BlockAt(document, 0));
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].text, "Title");
  EXPECT_EQ(first[0].format.fontWeight(), QFont::Bold);
  EXPECT_EQ(first[0].format.foreground().color(), QColor(255, 0, 0));
  EXPECT_DOUBLE_EQ(first[0].format.fontPointSize(), 16.0);
  EXPECT_EQ(first[0].format.fontFamilies().toStringList(), QStringList{"Times New Roman"});
  EXPECT_EQ(first[1].text, " plain");
  EXPECT_EQ(first[1].format.fontWeight(), QFont::Normal);
  EXPECT_FALSE(first[1].format.hasProperty(QTextFormat::ForegroundBrush)) << "no colour: the view's own";

  const auto last = Fragments(BlockAt(document, 2));
  ASSERT_EQ(last.size(), 1u);
  // A newline inside a run becomes a line separator within the same block. A new block instead
  // would raise the block count and split the run in two.
  EXPECT_EQ(last[0].text, QString("one") + QChar(QChar::LineSeparator) + "two");
  EXPECT_TRUE(last[0].format.fontItalic());
  EXPECT_TRUE(last[0].format.fontUnderline());
}

TEST(RichTextQt, DetectedLinksBecomeAnchorsAcrossRuns) {
  StyledDocument source;
  TextStyle bold;
  bold.bold = true;
  TextStyle italic;
  italic.italic = true;
  // The address begins in the bold run and ends in the italic one, so it can be found just in the
  // joined text of the paragraph. The result is cut at run borders and at link borders, which
  // makes four fragments out of two runs.
  source.AddParagraph().AddRun("See http://a.example/", bold).AddRun("path now", italic);

  QTextDocument document;
  common::SetStyledDocument(document, source);
  const auto fragments = Fragments(document.firstBlock());
  ASSERT_EQ(fragments.size(), 4u);
  EXPECT_EQ(fragments[0].text, "See ");
  EXPECT_FALSE(fragments[0].format.isAnchor());
  // Both halves carry the whole address, so either one leads to the same target. The link adds its
  // colour and underline on top of the run's own weight or slant.
  for (int i : {1, 2}) {
    EXPECT_TRUE(fragments[i].format.isAnchor()) << i;
    EXPECT_EQ(fragments[i].format.anchorHref(), "http://a.example/path") << i;
    EXPECT_TRUE(fragments[i].format.fontUnderline()) << i;
    EXPECT_EQ(fragments[i].format.foreground().color(), QGuiApplication::palette().color(QPalette::Link)) << i;
  }
  EXPECT_EQ(fragments[1].text, "http://a.example/");
  EXPECT_EQ(fragments[1].format.fontWeight(), QFont::Bold);
  EXPECT_EQ(fragments[2].text, "path");
  EXPECT_TRUE(fragments[2].format.fontItalic());
  EXPECT_EQ(fragments[3].text, " now");
  EXPECT_FALSE(fragments[3].format.isAnchor());

  // The same document is filled again, so anchors left from the first filling would show up here.
  common::SetStyledDocument(document, source, LinkDetection::Off);
  for (const auto& fragment : Fragments(document.firstBlock())) EXPECT_FALSE(fragment.format.isAnchor());
}

TEST(RichTextQt, InsertsAtTheCursorAsOneUndoStep) {
  QTextDocument document;
  document.setPlainText("AB");
  QTextCursor cursor(&document);
  // Between A and B, so the insertion has text on both sides.
  cursor.setPosition(1);
  StyledDocument source;
  source.AddParagraph().AddRun("x", {});
  source.AddParagraph(Alignment::Centre).AddRun("y", {});
  common::InsertStyledDocument(cursor, source);

  // The first paragraph joins the text before the cursor and the last one the text after it, so
  // two paragraphs add a single block break. That makes three inserted characters, x, the break
  // and y, and moves the cursor from 1 to 4.
  EXPECT_EQ(document.toPlainText(), "Ax\nyB");
  EXPECT_EQ(BlockAt(document, 1).blockFormat().alignment(), Qt::AlignHCenter);
  EXPECT_EQ(cursor.position(), 4);
  // A single undo has to take back both paragraphs with their formats, so the insertion must form
  // one edit block.
  document.undo();
  EXPECT_EQ(document.toPlainText(), "AB");
}

TEST(RichTextQt, AppendsLogLinesOneBlockEach) {
  QTextDocument document;
  TextStyle log;
  log.fontName = "Courier New";
  log.pointSize = 8;
  log.colour = Rgb{156, 2, 2};
  common::Paragraph line;
  line.AddRun(" \u2022 Error: x", log);
  common::AppendParagraph(document, line);
  common::AppendParagraph(document, line);

  // A new document already holds one empty block. The first append has to fill it, or the log
  // would start with a blank line and count three blocks.
  ASSERT_EQ(document.blockCount(), 2);
  for (int i : {0, 1}) {
    const auto fragments = Fragments(BlockAt(document, i));
    ASSERT_EQ(fragments.size(), 1u);
    EXPECT_EQ(fragments[0].text, QString::fromUtf8(" \u2022 Error: x"));
    EXPECT_EQ(fragments[0].format.foreground().color(), QColor(156, 2, 2));
    // The hint lets Qt choose another fixed-width font where Courier New is not installed.
    EXPECT_EQ(fragments[0].format.fontStyleHint(), QFont::TypeWriter);
  }
}

TEST(RichTextQt, ShowsAMessageBoxFragmentInItsColours) {
  QTextDocument document;
  // The fragment has no header, so \cf10 means nothing until the wrapping supplies a colour table,
  // whose entry 10 is expected to be red. The 12 comes back as the point size. The text after \par
  // forms the second block, while the CRLF behind it is mere RTF source layout and adds nothing.
  common::SetStyledDocument(document, common::ReadRtf(common::WrapRtfFragment("\\cf10 Missing\\par\r\nnext", 12)));
  ASSERT_EQ(document.blockCount(), 2);
  const auto first = Fragments(document.firstBlock());
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].text, "Missing");
  EXPECT_EQ(first[0].format.foreground().color(), QColor(255, 0, 0));
  EXPECT_DOUBLE_EQ(first[0].format.fontPointSize(), 12.0);
  EXPECT_EQ(BlockAt(document, 1).text(), "next");
}

} // namespace
