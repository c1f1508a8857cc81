/*
 * Turns styled paragraphs into Qt document content. InsertStyledDocument and AppendParagraph set
 * up a text block for each paragraph and let InsertRuns fill it, piece by piece, with the
 * character format of each run. Links are found on the paragraph's whole plain text, so one may
 * span several runs. Offsets count UTF-8 bytes until ToQtText converts a piece, and the pieces
 * must hold no paragraph break, or blocks and paragraphs would no longer match.
 */
#include "common/qt/RichTextQt.h"

#include "common/Cp1252.h"
#include "common/LinkDetection.h"
#include "common/Text.h"

#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <vector>

namespace common {

namespace {

// Documents written on other systems name fonts this one may lack; the hint lets the font
// matcher pick one of the same kind instead of the default face.
QFont::StyleHint StyleHintFor(std::string_view name) {
  // The order of the groups decides names that fit several: "DejaVu Sans Mono" is fixed-width by
  // "mono" before "sans" is tried, and "MS Sans Serif" matches "sans" before "serif".
  for (std::string_view part : {"courier", "consolas", "lucida console", "mono"}) {
    if (ContainsIgnoreCase(name, part)) return QFont::TypeWriter;
  }
  for (std::string_view part : {"sans", "arial", "tahoma", "verdana", "segoe", "helvetica"}) {
    if (ContainsIgnoreCase(name, part)) return QFont::SansSerif;
  }
  for (std::string_view part : {"times", "georgia", "serif"}) {
    if (ContainsIgnoreCase(name, part)) return QFont::Serif;
  }
  return QFont::AnyStyle;
}

double LogicalDpi() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->logicalDotsPerInch() : 96.0;
}

// Takes the run's format by value and changes the copy: bold, italic and font stay, while the
// link's colour and underline replace the run's own.
QTextCharFormat LinkFormat(QTextCharFormat format, const LinkRange& link) {
  format.setAnchor(true);
  format.setAnchorHref(QString::fromStdString(link.target));
  format.setFontUnderline(true);
  format.setForeground(QGuiApplication::palette().brush(QPalette::Link));
  return format;
}

// Inserts a paragraph's runs, cutting them where links begin and end. `links` holds byte ranges
// of the paragraph's plain text, in order.
void InsertRuns(QTextCursor& cursor, const Paragraph& paragraph, LinkDetection detection) {
  const std::vector<LinkRange> links =
      detection == LinkDetection::On ? FindLinks(paragraph.PlainText()) : std::vector<LinkRange>{};
  // Kept across runs, as is runStart, because link ranges count from the start of the paragraph
  // and a link may go on into the next run.
  size_t nextLink = 0;
  size_t runStart = 0;
  for (const TextRun& run : paragraph.runs) {
    const QTextCharFormat format = ToTextCharFormat(run.style);
    const size_t runEnd = runStart + run.text.size();
    size_t pos = runStart;
    // Each pass inserts the piece up to the next link edge or the run's end. With a link at bytes
    // 4 to 10 and runs of 6 and 8 bytes, the pieces are 0-4 plain, 4-6 link, 6-10 link and 10-14
    // plain. Links that end at or before pos are skipped first, so end is always beyond pos and
    // the loop advances.
    while (pos < runEnd) {
      while (nextLink < links.size() && links[nextLink].start + links[nextLink].length <= pos) ++nextLink;
      size_t end = runEnd;
      bool inLink = false;
      if (nextLink < links.size()) {
        const LinkRange& link = links[nextLink];
        inLink = link.start <= pos;
        end = std::min(end, inLink ? link.start + link.length : link.start);
      }
      // Cut before the conversion, since ToQtText drops and shortens characters and the byte
      // offsets would no longer fit.
      const QString text = ToQtText(std::string_view(run.text).substr(pos - runStart, end - pos));
      cursor.insertText(text, inLink ? LinkFormat(format, links[nextLink]) : format);
      pos = end;
    }
    runStart = runEnd;
  }
}

} // namespace

QString FromCp1252(std::string_view bytes) { return QString::fromStdString(Cp1252ToUtf8(bytes)); }

QString ToQtText(std::string_view utf8) {
  QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  // Removed first, so that "\r\n" becomes a single line separator.
  text.remove(QLatin1Char('\r'));
  text.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));
  // insertText would start a new block at a paragraph separator.
  text.replace(QChar(QChar::ParagraphSeparator), QChar(QChar::LineSeparator));
  return text;
}

QTextCharFormat ToTextCharFormat(const TextStyle& style) {
  QTextCharFormat format;
  format.setFontWeight(style.bold ? QFont::Bold : QFont::Normal);
  format.setFontItalic(style.italic);
  format.setFontUnderline(style.underline);
  if (style.colour) format.setForeground(QColor(style.colour->red, style.colour->green, style.colour->blue));
  // Zero or less means no size is given; Qt accepts only sizes above zero.
  if (style.pointSize > 0) format.setFontPointSize(style.pointSize);
  if (!style.fontName.empty()) {
    format.setFontFamilies(QStringList{QString::fromStdString(style.fontName)});
    const QFont::StyleHint hint = StyleHintFor(style.fontName);
    if (hint != QFont::AnyStyle) format.setFontStyleHint(hint);
  }
  return format;
}

QTextBlockFormat ToTextBlockFormat(const Paragraph& paragraph) {
  QTextBlockFormat format;
  switch (paragraph.alignment) {
    case Alignment::Left:
      format.setAlignment(Qt::AlignLeft);
      break;
    case Alignment::Centre:
      format.setAlignment(Qt::AlignHCenter);
      break;
    case Alignment::Right:
      format.setAlignment(Qt::AlignRight);
      break;
    case Alignment::Justify:
      format.setAlignment(Qt::AlignJustify);
      break;
  }
  // An inch has 1440 twips: 720 twips at 96 dpi give 48 pixels.
  if (paragraph.leftIndentTwips != 0) format.setLeftMargin(paragraph.leftIndentTwips * LogicalDpi() / 1440.0);
  return format;
}

void InsertStyledDocument(QTextCursor& cursor, const StyledDocument& source, LinkDetection links) {
  cursor.beginEditBlock();
  bool first = true;
  for (const Paragraph& paragraph : source.paragraphs) {
    // The cursor already stands in a block; inserting one for the first paragraph too would leave
    // an empty line above it. A source without paragraphs changes nothing.
    if (first) {
      cursor.setBlockFormat(ToTextBlockFormat(paragraph));
      first = false;
    } else {
      cursor.insertBlock(ToTextBlockFormat(paragraph));
    }
    InsertRuns(cursor, paragraph, links);
  }
  cursor.endEditBlock();
}

void SetStyledDocument(QTextDocument& document, const StyledDocument& source, LinkDetection links) {
  // Leaves one empty block, which the first paragraph then fills.
  document.clear();
  QTextCursor cursor(&document);
  InsertStyledDocument(cursor, source, links);
}

void AppendParagraph(QTextDocument& document, const Paragraph& paragraph, LinkDetection links) {
  QTextCursor cursor(&document);
  // A new cursor stands at the document's start.
  cursor.movePosition(QTextCursor::End);
  cursor.beginEditBlock();
  // A paragraph without text leaves the document empty, so the next one appended takes over the
  // same block and its format.
  if (document.isEmpty()) {
    cursor.setBlockFormat(ToTextBlockFormat(paragraph));
  } else {
    cursor.insertBlock(ToTextBlockFormat(paragraph));
  }
  InsertRuns(cursor, paragraph, links);
  cursor.endEditBlock();
}

} // namespace common
