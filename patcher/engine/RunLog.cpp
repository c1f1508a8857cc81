#include "patcher/engine/RunLog.h"

#include "patcher/engine/UProgressLog.h"
#include "patcher/log/LogLevel.h"

#include <optional>

namespace kestrun {

void TRunLog::WriteLog(const std::string& text, uint32_t level) {
  if (beforeEachLine_) beforeEachLine_();
  // Counted at every "LogLevel", 0 included: the run's outcome (and the exit status that reports
  // it) must not depend on how much the log shows.
  if (level == llError) ++errorCount_;
  if (level == llWarning) ++warningCount_;
  if (logLevel_ == 0) return;
  TLogView* view = View();
  // The first call of a run removes what the view showed before (the mod description), whether
  // or not its own line is shown.
  if (lineCount_ == 0 && view != nullptr) view->Clear();
  if (LogShows(level)) {
    if (view != nullptr) view->AppendLine(MakeLogLine(text, level, warningCount_, errorCount_));
    ++lineCount_;
  }
  if (view != nullptr) view->ProcessEvents();
}

bool TRunLog::LogShows(uint32_t level) const {
  const std::optional<int32_t> shownFrom = ShownFromLogLevel(level);
  return logLevel_ != 0 && shownFrom && logLevel_ >= *shownFrom;
}

void TRunLog::ProcessEvents() {
  if (TLogView* view = View()) view->ProcessEvents();
}

} // namespace kestrun
