/*
 * Converts progress-log lines into records for a command's log sink, which TSinkLogView feeds line
 * by line.
 */
#include "patcher/cli/LogRecords.h"

#include "patcher/engine/UProgressLog.h"
#include "patcher/log/LogLevel.h"

namespace kestrun::cli {

std::string LogLevelName(uint32_t level) {
  switch (level) {
    case llDebug:
      return "debug";
    case llError:
      return "error";
    case llWarning:
      return "warning";
    case llInstall:
      return "install";
    // llStatus ends up here, and so does any value not listed above.
    default:
      return "status";
  }
}

std::string AnsiColourOf(const TLogLine& line) {
  std::string code;
  if (line.Color == kDebugColor) code = "34";
  if (line.Color == kErrorColor) code = "31";
  if (line.Color == kWarningColor) code = "33";
  if (line.Color == kStatusColor) code = "32";
  // Bold goes in front of the colour: a bold error line gives "1;31", a bold line of another
  // colour just "1".
  if (line.Bold) code = code.empty() ? "1" : "1;" + code;
  return code;
}

common::TLogRecord LogRecordOf(const TLogLine& line) {
  common::TLogRecord record;
  record.Level = LogLevelName(line.Level);
  record.Message = line.Message;
  record.Text = line.PlainText();
  record.Colour = AnsiColourOf(line);
  return record;
}

void TSinkLogView::AppendLine(const TLogLine& line) {
  // Later status lines replace earlier ones; lines of other levels leave the kept one alone.
  if (line.Level == llStatus) lastStatus_ = line;
  sink_.Write(LogRecordOf(line));
}

} // namespace kestrun::cli
