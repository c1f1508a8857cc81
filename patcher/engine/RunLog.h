#pragma once

#include "patcher/engine/PatcherUi.h"

#include <cstdint>
#include <functional>
#include <string>

namespace kestrun {

// The log of one run: filters lines by the run's "LogLevel", writes them into the view in use and
// counts the errors and warnings for the run's summary.
class TRunLog {
public:
  // Follows the instruction file's "LogLevel" and "PlaintextLog"; before the first line.
  void SetLevel(int32_t logLevel, bool plaintext) {
    logLevel_ = logLevel;
    plaintext_ = plaintext;
  }

  // The views the log is written into; not owned. The plain one is used when "PlaintextLog" is
  // true, the rich one otherwise; a view not set receives nothing.
  void SetRichLog(TLogView* view) { richLog_ = view; }
  void SetPlainLog(TLogView* view) { plainLog_ = view; }
  // Called before each line is written, so that work waiting to be logged (new files copied
  // together) logs first and the log keeps the order of the list; none by default.
  void SetBeforeEachLine(std::function<void()> step) { beforeEachLine_ = std::move(step); }

  // Counts errors and warnings at every "LogLevel" (also 0, where nothing else happens), filters by
  // "LogLevel", clears the view in use before the first shown line of the run, appends the line and
  // lets pending window events run.
  void WriteLog(const std::string& text, uint32_t level);
  // True when a line of `level` is shown at the run's "LogLevel": a loop over thousands of entries
  // builds its debug lines only then.
  bool LogShows(uint32_t level) const;
  // Lets pending window events run, as every log line does; for work that takes a while without
  // writing one.
  void ProcessEvents();

  int32_t LogLevel() const noexcept { return logLevel_; }
  bool PlaintextLog() const noexcept { return plaintext_; }
  int32_t LogLineCount() const noexcept { return lineCount_; }
  int32_t WarningCount() const noexcept { return warningCount_; }
  int32_t ErrorCount() const noexcept { return errorCount_; }

private:
  TLogView* View() const { return plaintext_ ? plainLog_ : richLog_; }

  int32_t logLevel_ = 3;
  bool plaintext_ = false;
  TLogView* richLog_ = nullptr;
  TLogView* plainLog_ = nullptr;
  std::function<void()> beforeEachLine_;
  int32_t lineCount_ = 0;
  int32_t warningCount_ = 0;
  int32_t errorCount_ = 0;
};

} // namespace kestrun
