#pragma once

#include "common/RichText.h"

#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>

#include <string_view>

class QTextCursor;
class QTextDocument;

namespace common {

// Whether links found in the text (FindLinks) become anchors that open their address.
enum class LinkDetection { Off, On };

// Windows-1252 bytes (texts from instruction files and reports) as Qt text.
QString FromCp1252(std::string_view bytes);

// UTF-8 run text as Qt text: "\n" (a line break inside a paragraph) becomes a line separator, so
// inserting it never splits a block; CR is dropped.
QString ToQtText(std::string_view utf8);

// The run's character format: bold weight, italic, underline, colour (none: the view's own text
// colour), point size and font family (none: the document's font) with a style hint for fallback.
QTextCharFormat ToTextCharFormat(const TextStyle& style);
// The paragraph's block format: alignment and left indent (twips converted to pixels at the
// screen's logical dpi).
QTextBlockFormat ToTextBlockFormat(const Paragraph& paragraph);

// Inserts the paragraphs at the cursor: the cursor's block takes the first paragraph's format and
// text, each further paragraph starts a new block. Links become anchors (underlined, in the link
// colour, href = the link's address) unless `links` is Off. The cursor ends after the inserted text;
// the insertion is one undo step.
void InsertStyledDocument(QTextCursor& cursor, const StyledDocument& source, LinkDetection links = LinkDetection::On);

// Replaces the whole content of `document` with `source`.
void SetStyledDocument(QTextDocument& document, const StyledDocument& source, LinkDetection links = LinkDetection::On);

// Appends one paragraph as a new last block, or fills the first block while the document holds no
// text. For views that grow a line at a time, such as the progress log.
void AppendParagraph(QTextDocument& document, const Paragraph& paragraph, LinkDetection links = LinkDetection::On);

} // namespace common
