#pragma once

#include "common/cli/LogSink.h"
#include "patcher/engine/PatcherUi.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kestrun::cli {

// The name a progress-log level has in the JSON log: "debug", "error", "warning", "install", "status".
std::string LogLevelName(uint32_t level);

// A progress-log line as a record of the command's log: its plain form printed, coloured by its
// colour on a terminal.
common::TLogRecord LogRecordOf(const TLogLine& line);

// The ANSI colour of a progress-log line: by its colour, bold for a status line.
std::string AnsiColourOf(const TLogLine& line);

// A log view that prints every line it is given through a log sink, for the run's two views alike.
class TSinkLogView : public TLogView {
public:
  explicit TSinkLogView(common::TLogSink& sink) : sink_(sink) {}
  void Clear() override {}
  void AppendLine(const TLogLine& line) override;
  void ProcessEvents() override {}

  // The last status line shown: after a finished run, its summary.
  const std::optional<TLogLine>& LastStatusLine() const noexcept { return lastStatus_; }

private:
  common::TLogSink& sink_;
  std::optional<TLogLine> lastStatus_;
};

} // namespace kestrun::cli
