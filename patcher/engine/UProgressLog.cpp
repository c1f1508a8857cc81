/*
 * Turns the run's messages into log lines and renders lists of such lines as plain or rich text.
 * MakeLogLine settles prefix, colour and UTF-8 text when a line is made, so a status line keeps
 * the counts of that moment. TLogRecorder stores lines in order and passes them on to another
 * view, and the document functions turn a list of lines into text.
 */
#include "patcher/engine/UProgressLog.h"

#include "common/Cp1252.h"
#include "common/RtfWriter.h"
#include "patcher/log/LogLevel.h"

namespace kestrun {

namespace {

constexpr std::string_view kBullet = " \xE2\x80\xA2 "; // space, U+2022, space

// Errors outrank warnings: 3 warnings and 1 error give the ERROR prefix. StatusColor tests in the
// same order, so prefix and colour agree.
std::string StatusPrefix(int32_t warnings, int32_t errors) {
  if (errors > 0) return " [STATUS - ERROR] \t";
  if (warnings > 0) return " [STATUS - WARNING] \t";
  return " [STATUS] \t";
}

common::Rgb StatusColor(int32_t warnings, int32_t errors) {
  if (errors > 0) return kErrorColor;
  if (warnings > 0) return kWarningColor;
  return kStatusColor;
}

} // namespace

std::string TLogLine::PlainText() const { return PlainPrefix + Message; }

std::string TLogLine::RichText() const {
  // Only errors and warnings are named in words here; the others differ by colour and weight. An
  // error "x" reads " • Error: x" here and " [Error] \tx" in plain text.
  const std::string_view kind = Level == llError ? "Error: " : Level == llWarning ? "Warning: " : "";
  std::string text;
  text.reserve(std::string_view(kBullet).size() + kind.size() + Message.size());
  text.append(kBullet).append(kind).append(Message);
  return text;
}

std::optional<int32_t> ShownFromLogLevel(uint32_t level) {
  switch (level) {
    case llDebug:
      return 4;
    case llError:
      return 2;
    case llWarning:
      return 3;
    case llInstall:
      return 1;
    case llStatus:
      return 1;
    default:
      return std::nullopt;
  }
}

std::string ToLogText(std::string_view bytes) { return common::Utf8OrCp1252(bytes); }

TLogLine MakeLogLine(std::string_view text, uint32_t level, int32_t warnings, int32_t errors) {
  TLogLine line;
  line.Level = level;
  line.Message = ToLogText(text);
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
    // The status case, and the only one that uses the counts or sets Bold.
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
  // Stored as a copy before it is forwarded, so the line is kept even if the other view throws.
  lines_.push_back(line);
  if (forward_ != nullptr) forward_->AppendLine(line);
}

void TLogRecorder::ProcessEvents() {
  if (forward_ != nullptr) forward_->ProcessEvents();
}

std::string PlainLogDocument(const std::vector<TLogLine>& lines) {
  std::string out;
  // The last line ends with a newline too, and an empty list gives an empty string.
  for (const TLogLine& line : lines) out += line.PlainText() + "\n";
  return out;
}

common::StyledDocument RichLogModel(const std::vector<TLogLine>& lines) {
  common::StyledDocument document;
  for (const TLogLine& line : lines) {
    common::TextStyle style;
    style.fontName = "Courier New";
    style.pointSize = 8;
    style.colour = line.Color;
    style.bold = line.Bold;
    document.AddParagraph().AddRun(line.RichText(), style);
  }
  return document;
}

std::string RichLogDocument(const std::vector<TLogLine>& lines) {
  // The list covers each colour MakeLogLine can assign; a new level colour has to be added here as
  // well.
  return common::WriteRtf(RichLogModel(lines), {kDebugColor, kErrorColor, kWarningColor, kInstallColor, kStatusColor});
}

} // namespace kestrun
