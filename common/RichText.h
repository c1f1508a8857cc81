#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// A small styled-paragraph model: what the programs' rich texts (mod descriptions, the progress log,
// the removal report, message-box prompts) need, and no more. Texts are UTF-8.

struct Rgb {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Character formatting of one run. No colour means the viewer's automatic text colour; an empty
// font name means the document's default font.
struct TextStyle {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  std::optional<Rgb> colour;
  double pointSize = 12.0;
  std::string fontName;
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// A stretch of text in one style. The text holds no paragraph break; "\n" inside it is a line break
// within the paragraph and "\t" a tab.
struct TextRun {
  std::string text;
  TextStyle style;
  friend bool operator==(const TextRun&, const TextRun&) = default;
};

enum class Alignment { Left, Centre, Right, Justify };

struct Paragraph {
  std::vector<TextRun> runs;
  Alignment alignment = Alignment::Left;
  // Left indent in twips (1/1440 inch); 0 for none.
  int32_t leftIndentTwips = 0;

  // Appends text in `style`; it joins the last run when that run has the same style. Empty text
  // adds nothing.
  Paragraph& AddRun(std::string_view text, const TextStyle& style);
  // The runs' texts joined.
  std::string PlainText() const;
  friend bool operator==(const Paragraph&, const Paragraph&) = default;
};

struct StyledDocument {
  std::vector<Paragraph> paragraphs;

  // Appends an empty paragraph and returns it, for filling with AddRun.
  Paragraph& AddParagraph(Alignment alignment = Alignment::Left, int32_t leftIndentTwips = 0);
  // The paragraphs' texts joined with "\n" (no "\n" after the last one).
  std::string PlainText() const;
  friend bool operator==(const StyledDocument&, const StyledDocument&) = default;
};

} // namespace common
