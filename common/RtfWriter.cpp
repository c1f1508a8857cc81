/*
 * Writes styled paragraphs as an RTF document made of ASCII characters alone. A first pass gathers
 * the fonts and colours into numbered tables, which go out ahead of the text because the runs
 * refer to them by number. Each run with text becomes a group of its own, so its formatting ends
 * with it, and each paragraph starts from "\pard", so no alignment or indent carries over.
 */
#include "common/RtfWriter.h"

#include "common/Cp1252.h"

#include <cmath>
#include <cstdint>

namespace common {

namespace {

constexpr char kFallbackFont[] = "Times New Roman";

void AppendHexByte(std::string& out, unsigned value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += "\\'";
  out.push_back(kDigits[(value >> 4) & 0xF]);
  out.push_back(kDigits[value & 0xF]);
}

void AppendUnicodeUnit(std::string& out, char32_t unit) {
  // RTF keeps "\u" parameters in a signed 16-bit range.
  const int32_t value = unit > 0x7FFF ? static_cast<int32_t>(unit) - 0x10000 : static_cast<int32_t>(unit);
  out += "\\u" + std::to_string(value) + "?";
}

void AppendEscapedChar(std::string& out, char32_t ch) {
  switch (ch) {
    case '\\':
      out += "\\\\";
      return;
    case '{':
      out += "\\{";
      return;
    case '}':
      out += "\\}";
      return;
    case '\t':
      out += "\\tab ";
      // The space ends the control word, so letters that follow are not read as part of it.
      return;
    case '\n':
      out += "\\line ";
      return;
    case '\r':
      // Dropped so that CR LF gives one "\line" and not two.
      return;
    default:
      break;
  }
  if (ch < 0x20) {
    AppendHexByte(out, static_cast<unsigned>(ch));
    return;
  }
  if (ch < 0x80) {
    out.push_back(static_cast<char>(ch));
    return;
  }
  // Code page 1252 comes first as the shorter form: U+00E9 becomes "\'e9" and needs no fallback.
  const int byte = Cp1252ByteOf(ch);
  if (byte >= 0) {
    AppendHexByte(out, static_cast<unsigned>(byte));
  } else if (ch <= 0xFFFF) {
    AppendUnicodeUnit(out, ch);
  } else {
    const char32_t offset = ch - 0x10000;
    AppendUnicodeUnit(out, 0xD800 + ((offset >> 10) & 0x3FF));
    AppendUnicodeUnit(out, 0xDC00 + (offset & 0x3FF));
  }
}

// Font and colour numbers of a document, in order of first use.
class Tables {
public:
  Tables(const StyledDocument& document, const std::vector<Rgb>& leadingColours) {
    // The caller's colours go in first and so take the lowest numbers; a repeated one is entered
    // once, and those after it move down.
    for (const Rgb& c : leadingColours) Add(colours_, c);
    for (const Paragraph& paragraph : document.paragraphs) {
      for (const TextRun& run : paragraph.runs) {
        if (!run.style.fontName.empty()) Add(fonts_, run.style.fontName);
        if (run.style.colour) Add(colours_, *run.style.colour);
      }
    }
    // "\deff0" needs a font 0. Otherwise that is the first font named in the document, which runs
    // without a name then use.
    if (fonts_.empty()) fonts_.emplace_back(kFallbackFont);
  }

  // Empty names take font 0, the document's default.
  size_t FontNumber(const std::string& name) const { return name.empty() ? 0 : IndexOf(fonts_, name); }
  // 0 is the automatic colour; table entries start at 1.
  size_t ColourNumber(const std::optional<Rgb>& colour) const { return colour ? IndexOf(colours_, *colour) + 1 : 0; }

  void Write(std::string& out) const {
    out += "{\\fonttbl";
    for (size_t i = 0; i < fonts_.size(); ++i) {
      out += "{\\f" + std::to_string(i) + "\\fnil\\fcharset0 " + FontTableName(fonts_[i]) + ";}";
    }
    // The lone ";" is entry 0, the automatic colour, which is why ColourNumber adds 1.
    out += "}\r\n{\\colortbl ;";
    for (const Rgb& c : colours_) {
      out += "\\red" + std::to_string(c.red) + "\\green" + std::to_string(c.green) + "\\blue" + std::to_string(c.blue) +
             ";";
    }
    out += "}\r\n";
  }

private:
  template <typename T>
  static void Add(std::vector<T>& list, const T& value) {
    for (const T& existing : list) {
      if (existing == value) return;
    }
    list.push_back(value);
  }
  template <typename T>
  static size_t IndexOf(const std::vector<T>& list, const T& value) {
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i] == value) return i;
    }
    // Not reached for runs of the document given to the constructor, which entered their fonts and
    // colours.
    return 0;
  }
  // ";" ends a font table entry and cannot be escaped, so it is left out of a name.
  static std::string FontTableName(const std::string& name) {
    std::string cleaned;
    for (char c : name) {
      if (c != ';') cleaned.push_back(c);
    }
    return RtfEscapeText(cleaned);
  }

  std::vector<std::string> fonts_;
  std::vector<Rgb> colours_;
};

long HalfPoints(double pointSize) {
  // NaN, infinite and out-of-range sizes become 12 points; 10.5 points give 21.
  if (!std::isfinite(pointSize) || pointSize < 0.5 || pointSize > 1638.0) return 24;
  return std::lround(pointSize * 2.0);
}

void WriteRun(std::string& out, const TextRun& run, const Tables& tables) {
  if (run.text.empty()) return;
  out += "{\\f" + std::to_string(tables.FontNumber(run.style.fontName));
  out += "\\fs" + std::to_string(HalfPoints(run.style.pointSize));
  out += "\\cf" + std::to_string(tables.ColourNumber(run.style.colour));
  if (run.style.bold) out += "\\b";
  if (run.style.italic) out += "\\i";
  if (run.style.underline) out += "\\ul";
  // Ends the last control word; without it the run's first letters or digits would join that word.
  out.push_back(' ');
  out += RtfEscapeText(run.text);
  out.push_back('}');
}

void WriteParagraph(std::string& out, const Paragraph& paragraph, const Tables& tables) {
  out += "\\pard";
  switch (paragraph.alignment) {
    case Alignment::Left:
      break;
    case Alignment::Centre:
      out += "\\qc";
      break;
    case Alignment::Right:
      out += "\\qr";
      break;
    case Alignment::Justify:
      out += "\\qj";
      break;
  }
  if (paragraph.leftIndentTwips != 0) out += "\\li" + std::to_string(paragraph.leftIndentTwips);
  for (const TextRun& run : paragraph.runs) WriteRun(out, run, tables);
  // The last paragraph ends in "\par" as well, and ReadRtf adds no empty paragraph after it, so
  // the paragraph count survives a round trip.
  out += "\\par\r\n";
}

} // namespace

std::string RtfEscapeText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + utf8.size() / 8);
  for (size_t pos = 0; pos < utf8.size();) {
    char32_t ch = 0;
    if (NextUtf8Char(utf8, pos, ch)) {
      AppendEscapedChar(out, ch);
    } else {
      // Malformed UTF-8 shows as "?", so bad input never stops the writing.
      out.push_back('?');
    }
  }
  return out;
}

std::string WriteRtf(const StyledDocument& document) { return WriteRtf(document, {}); }

std::string WriteRtf(const StyledDocument& document, const std::vector<Rgb>& colourTable) {
  // Has to be complete before the first run is written, since the runs look their numbers up in
  // it.
  const Tables tables(document, colourTable);
  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0";
  tables.Write(out);
  out += "\\viewkind4\\uc1\r\n";
  for (const Paragraph& paragraph : document.paragraphs) WriteParagraph(out, paragraph, tables);
  out += "}\r\n";
  return out;
}

} // namespace common
