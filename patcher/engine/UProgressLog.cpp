#include "patcher/engine/UProgressLog.h"

#include "common/Cp1252.h"
#include "patcher/twoda/TModifierHost.h"

namespace kestrun {

namespace {

constexpr std::string_view kBullet = " \xE2\x80\xA2 "; // space, U+2022, space

// Decodes one UTF-8 sequence at `i`; its length, or 0 when the bytes there are not valid UTF-8.
size_t DecodeUtf8(std::string_view text, size_t i, char32_t& cp) {
  const auto b = static_cast<uint8_t>(text[i]);
  size_t length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  if (length == 0 || i + length > text.size()) return 0;
  cp = length == 1 ? b : length == 2 ? (b & 0x1Fu) : length == 3 ? (b & 0x0Fu) : (b & 0x07u);
  for (size_t k = 1; k < length; ++k) {
    const auto cont = static_cast<uint8_t>(text[i + k]);
    if ((cont & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (cont & 0x3Fu);
  }
  static constexpr char32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

bool IsUtf8(std::string_view text) {
  char32_t cp = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t length = DecodeUtf8(text, i, cp);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string StatusPrefix(int32_t warnings, int32_t errors) {
  if (errors > 0) return " [STATUS - ERROR] \t";
  if (warnings > 0) return " [STATUS - WARNING] \t";
  return " [STATUS] \t";
}

TLogColor StatusColor(int32_t warnings, int32_t errors) {
  if (errors > 0) return kErrorColor;
  if (warnings > 0) return kWarningColor;
  return kStatusColor;
}

// The colour's number in the saved rich text's colour table (1-based; 0 is the default colour).
int ColorIndex(const TLogColor& color) {
  const TLogColor table[] = {kDebugColor, kErrorColor, kWarningColor, kInstallColor, kStatusColor};
  for (int i = 0; i < 5; ++i) {
    if (table[i] == color) return i + 1;
  }
  return 0;
}

void AppendRtfText(std::string& out, std::string_view utf8) {
  char32_t cp = 0;
  for (size_t i = 0; i < utf8.size();) {
    size_t length = DecodeUtf8(utf8, i, cp);
    if (length == 0) {
      cp = U'?';
      length = 1;
    }
    i += length;
    if (cp == '\\' || cp == '{' || cp == '}') {
      out.push_back('\\');
      out.push_back(static_cast<char>(cp));
    } else if (cp == '\t') {
      out += "\\tab ";
    } else if (cp >= 0x20 && cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x20) {
      // control characters other than the tab have no place in a log line
    } else {
      std::string utf8Char(utf8.substr(i - length, length));
      std::string single = common::Utf8ToCp1252(utf8Char, '\0');
      static const char hex[] = "0123456789abcdef";
      if (single.size() == 1 && single[0] != '\0') {
        const auto b = static_cast<uint8_t>(single[0]);
        out += "\\'";
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 0xF]);
      } else if (cp <= 0xFFFF) {
        out += "\\u" + std::to_string(static_cast<int16_t>(static_cast<uint16_t>(cp))) + "?";
      } else {
        const char32_t v = cp - 0x10000;
        out += "\\u" + std::to_string(static_cast<int16_t>(static_cast<uint16_t>(0xD800 + (v >> 10)))) + "?";
        out += "\\u" + std::to_string(static_cast<int16_t>(static_cast<uint16_t>(0xDC00 + (v & 0x3FF)))) + "?";
      }
    }
  }
}

std::string RtfColor(const TLogColor& c) {
  return "\\red" + std::to_string(c.Red) + "\\green" + std::to_string(c.Green) + "\\blue" + std::to_string(c.Blue) +
         ";";
}

} // namespace

std::string TLogLine::PlainText() const { return PlainPrefix + Message; }

std::string TLogLine::RichText() const {
  std::string text(kBullet);
  if (Level == llError) text += "Error: ";
  if (Level == llWarning) text += "Warning: ";
  return text + Message;
}

std::optional<int32_t> ShownFromLogLevel(uint32_t level) {
  switch (level) {
    case llDebug: return 4;
    case llError: return 2;
    case llWarning: return 3;
    case llInstall: return 1;
    case llStatus: return 1;
    default: return std::nullopt;
  }
}

std::string DisplayText(std::string_view bytes) {
  return IsUtf8(bytes) ? std::string(bytes) : common::Cp1252ToUtf8(bytes);
}

TLogLine MakeLogLine(std::string_view text, uint32_t level, int32_t warnings, int32_t errors) {
  TLogLine line;
  line.Level = level;
  line.Message = DisplayText(text);
  switch (level) {
    case llDebug:
      line.PlainPrefix = " [Debug] \t";
      line.Color = kDebugColor;
      break;
    case llError:
      line.PlainPrefix = " [Error] \t";
      line.Color = kErrorColor;
      break;
    case llWarning:
      line.PlainPrefix = " [Warning] \t";
      line.Color = kWarningColor;
      break;
    case llInstall:
      line.PlainPrefix = " [Install] \t";
      line.Color = kInstallColor;
      break;
    default:
      line.PlainPrefix = StatusPrefix(warnings, errors);
      line.Color = StatusColor(warnings, errors);
      line.Bold = true;
      break;
  }
  return line;
}

void TLogRecorder::Clear() {
  lines_.clear();
  ++clearCount_;
  if (forward_ != nullptr) forward_->Clear();
}

void TLogRecorder::AppendLine(const TLogLine& line) {
  lines_.push_back(line);
  if (forward_ != nullptr) forward_->AppendLine(line);
}

void TLogRecorder::ProcessEvents() {
  if (forward_ != nullptr) forward_->ProcessEvents();
}

std::string PlainLogDocument(const std::vector<TLogLine>& lines) {
  std::string out;
  for (const TLogLine& line : lines) out += line.PlainText() + "\n";
  return out;
}

std::string RichLogDocument(const std::vector<TLogLine>& lines) {
  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\n{\\fonttbl{\\f0\\fmodern\\fcharset0 Courier New;}}\n";
  out += "{\\colortbl ;" + RtfColor(kDebugColor) + RtfColor(kErrorColor) + RtfColor(kWarningColor) +
         RtfColor(kInstallColor) + RtfColor(kStatusColor) + "}\n";
  for (const TLogLine& line : lines) {
    out += "\\pard\\ql\\li0\\fi0\\plain\\f0\\fs16\\cf" + std::to_string(ColorIndex(line.Color));
    out += line.Bold ? "\\b " : " ";
    AppendRtfText(out, line.RichText());
    out += "\\par\n";
  }
  out += "}\n";
  return out;
}

} // namespace kestrun
