/*
 * Prints a command's log through one of two renderers, human text or JSON lines, chosen by
 * MakeLogSink. The base class decides whether a record is printed and owns the writing; the
 * subclasses only turn records and summaries into text. Output passes through Put, which remembers
 * the first failure and drops whatever follows. The sink holds a reference to the stream, so the
 * stream must outlive it.
 */
#include "common/cli/LogSink.h"

#include "common/cli/JsonLine.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace common {

namespace {

// Each line of `text` in the colour, so that a pager that shows line by line keeps it.
std::string Coloured(const std::string& text, const std::string& colour) {
  if (colour.empty()) return text + '\n';
  std::string out;
  size_t start = 0;
  // The "<=" gives empty text one line too, and a closing line break one more empty line, just as
  // the uncoloured branch does. For "a\nb" (size 3) the pieces start at 0 and 2, and start = 4
  // ends the loop.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out += "\x1b[" + colour + 'm' + text.substr(start, end - start) + "\x1b[0m\n";
    start = end + 1;
  }
  return out;
}

class THumanLog : public TLogSink {
public:
  THumanLog(std::ostream& out, bool quiet, bool colour) : TLogSink(out, quiet), colour_(colour) {}

protected:
  std::string Render(const TLogRecord& record) const override {
    return Coloured(record.Text, colour_ ? record.Colour : std::string());
  }
  std::string RenderSummary(const TLogSummary& summary, bool quiet) const override {
    // Empty text makes Put write nothing.
    if (summary.ShownInLog && !quiet) return {};
    return Coloured(summary.Text.empty() ? summary.Message : summary.Text, colour_ ? summary.Colour : std::string());
  }

private:
  bool colour_;
};

class TJsonLog : public TLogSink {
public:
  using TLogSink::TLogSink;

protected:
  std::string Render(const TLogRecord& record) const override {
    TJsonObject line;
    line.AddText("level", record.Level).AddText("message", record.Message);
    if (!record.File.empty()) line.AddText("file", record.File);
    if (!record.Section.empty()) line.AddText("section", record.Section);
    if (!record.Key.empty()) line.AddText("key", record.Key);
    for (const auto& [name, value] : record.Details) line.AddText(name, value);
    return line.Line() + '\n';
  }
  // Quiet changes nothing here: a reader of the JSON form gets the summary object in both cases.
  std::string RenderSummary(const TLogSummary& summary, bool /*quiet*/) const override {
    TJsonObject line;
    line.AddText("level", "summary").AddText("message", summary.Message);
    for (const auto& [name, value] : summary.Details) line.AddText(name, value);
    for (const auto& [name, count] : summary.Counts) line.AddNumber(name, count);
    line.AddNumber("exitStatus", summary.ExitStatus);
    return line.Line() + '\n';
  }
};

} // namespace

TLogRecord PrintedLine(std::string level, std::string message, std::string text,
                       std::vector<std::pair<std::string, std::string>> details) {
  TLogRecord record;
  record.Level = std::move(level);
  record.Message = std::move(message);
  record.Text = std::move(text);
  record.Details = std::move(details);
  return record;
}

void TLogSink::Write(const TLogRecord& record) {
  // Tested before rendering, so a quiet run doesn't build text it would drop.
  if (!quiet_) Put(Render(record));
}

void TLogSink::Summarize(const TLogSummary& summary) { Put(RenderSummary(summary, quiet_)); }

std::string TLogSink::FailureReason() const {
  return reason_ != 0 ? std::string(std::strerror(reason_)) : std::string();
}

void TLogSink::Put(const std::string& text) {
  if (failed_ || text.empty()) return;
  // Cleared so that an error left by some earlier call isn't taken for this one's reason. If the
  // stream fails without setting errno, reason_ stays 0 and FailureReason is empty.
  errno = 0;
  // Flushed piece by piece, so a script sees the run as it goes.
  out_ << text << std::flush;
  if (!out_) {
    failed_ = true;
    reason_ = errno;
  }
}

std::unique_ptr<TLogSink> MakeLogSink(const TOutputOptions& options, std::ostream& out) {
  if (options.Format == TLogFormat::Json) return std::make_unique<TJsonLog>(out, options.Quiet);
  return std::make_unique<THumanLog>(out, options.Quiet, options.Colour);
}

} // namespace common
