#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace common {

// How a command prints its log: the human form (text, coloured by level on a terminal) or JSON lines;
// with `Quiet` only the closing summary.
enum class TLogFormat { Human, Json };
struct TOutputOptions {
  TLogFormat Format = TLogFormat::Human;
  bool Colour = false;
  bool Quiet = false;
};

// One line of a command's log.
struct TLogRecord {
  std::string Level;   // "error", "warning", "debug", ..., "question", "notice", "info"
  std::string Message; // the line's text without a level prefix
  std::string File;    // where it applies; empty when it does not
  std::string Section;
  std::string Key;
  // Further members of the JSON form, after the ones above (a question's answer, a notice's text).
  std::vector<std::pair<std::string, std::string>> Details;
  std::string Text;   // the human form, as printed without --log-format json (one or more lines)
  std::string Colour; // its ANSI colour on a terminal ("31", "1;32"); empty: none
};

// A line a command prints besides a log's own lines: `text` in the human form; in JSON its level,
// message and details.
TLogRecord PrintedLine(std::string level, std::string message, std::string text,
                       std::vector<std::pair<std::string, std::string>> details = {});

// How a command ended, printed last.
struct TLogSummary {
  std::string Message; // one sentence
  std::string Text;    // the human form; Message when empty
  std::string Colour;
  // The human log showed this summary already as one of its lines: only --quiet prints it again.
  bool ShownInLog = false;
  std::vector<std::pair<std::string, std::string>> Details; // JSON members after "message"
  std::vector<std::pair<std::string, int64_t>> Counts;      // "errors", "warnings", ... in this order
  int ExitStatus = 0;
};

// Where a command's log goes: one interface for both forms, built from the options and the stream.
// A stream that cannot be written (a reader that went away, a full disk) does not stop the command:
// the first failure is kept and nothing more is written.
class TLogSink {
public:
  TLogSink(std::ostream& out, bool quiet) : out_(out), quiet_(quiet) {}
  virtual ~TLogSink() = default;
  TLogSink(const TLogSink&) = delete;
  TLogSink& operator=(const TLogSink&) = delete;

  // A line of the log; nothing with --quiet.
  void Write(const TLogRecord& record);
  // Text asking the user at a terminal, as it is, without a line end.
  void Prompt(const std::string& text) { Put(text); }
  // The closing summary: the human form's sentence (unless the log showed it and the output is not
  // quiet), or the JSON object with "level" "summary", the counts and "exitStatus".
  void Summarize(const TLogSummary& summary);

  bool Failed() const noexcept { return failed_; }
  // The system's reason for the failure, when it gave one.
  std::string FailureReason() const;

protected:
  // The record's printed form, line end included; empty prints nothing.
  virtual std::string Render(const TLogRecord& record) const = 0;
  virtual std::string RenderSummary(const TLogSummary& summary, bool quiet) const = 0;

private:
  void Put(const std::string& text);

  std::ostream& out_;
  bool quiet_;
  bool failed_ = false;
  int reason_ = 0;
};

std::unique_ptr<TLogSink> MakeLogSink(const TOutputOptions& options, std::ostream& out);

} // namespace common
