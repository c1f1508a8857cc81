/*
 * Builds paragraphs from styled runs and flattens them back to plain text; neighbouring texts
 * whose styles compare equal share one run.
 */
#include "common/RichText.h"

namespace common {

Paragraph& Paragraph::AddRun(std::string_view text, const TextStyle& style) {
  if (text.empty()) return *this;
  if (!runs.empty() && runs.back().style == style) {
    runs.back().text.append(text);
  } else {
    runs.push_back(TextRun{std::string(text), style});
  }
  return *this;
}

std::string Paragraph::PlainText() const {
  std::string text;
  for (const TextRun& run : runs) text += run.text;
  return text;
}

// The returned reference points into the vector, so a later call that makes the vector grow leaves
// it dangling.
Paragraph& StyledDocument::AddParagraph(Alignment alignment, int32_t leftIndentTwips) {
  Paragraph& paragraph = paragraphs.emplace_back();
  paragraph.alignment = alignment;
  paragraph.leftIndentTwips = leftIndentTwips;
  return paragraph;
}

std::string StyledDocument::PlainText() const {
  std::string text;
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    if (i > 0) text.push_back('\n');
    text += paragraphs[i].PlainText();
  }
  return text;
}

} // namespace common
