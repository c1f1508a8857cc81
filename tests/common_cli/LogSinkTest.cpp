/*
 * Tests how log records and a closing summary are printed, as text for people or as one JSON
 * object per line, and how strings are escaped for JSON. Printed sends a fixed warning and then a
 * fixed summary through a sink made from the given options. The rows of the main table therefore
 * differ just in those options and in whether the log has already shown the summary.
 */
#include "common/cli/LogSink.h"

#include "common/cli/JsonLine.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using common::TLogFormat;

common::TLogRecord Warning() {
  common::TLogRecord record;
  record.Level = "warning";
  record.Message = "no run reads this key";
  record.File = "changes.ini";
  record.Section = "Settings";
  record.Key = "LogLevl";
  // The line for people, with file, section and key already in it. The JSON form leaves it out and
  // prints the separate fields.
  record.Text = "changes.ini: warning: [Settings] LogLevl: no run reads this key";
  // The bare parameter of a terminal escape: with colour on, 33 is printed as ESC[33m before the
  // text, and ESC[0m follows it.
  record.Colour = "33";
  return record;
}

common::TLogSummary Summary(bool shownInLog) {
  common::TLogSummary summary;
  summary.Message = "Done.";
  summary.Colour = "1;32";
  summary.ShownInLog = shownInLog;
  summary.Details = {{"outcome", "finished"}};
  // The JSON summary puts the details after the message, then the counts, then the exit status;
  // the human form prints none of them.
  summary.Counts = {{"errors", 0}, {"warnings", 1}};
  summary.ExitStatus = 1;
  return summary;
}

std::string Printed(const common::TOutputOptions& options, bool shownInLog) {
  std::ostringstream out;
  const std::unique_ptr<common::TLogSink> sink = common::MakeLogSink(options, out);
  sink->Write(Warning());
  sink->Summarize(Summary(shownInLog));
  // Read while the sink is still alive, so output that a sink held back until its destructor would
  // be missing here.
  return out.str();
}

TEST(LogSink, PrintsTheHumanFormOrOneJsonObjectPerLine) {
  // Quiet drops the warning but keeps the summary. In the human form it even overrides ShownInLog,
  // because the log line that would have shown the message was itself dropped. JSON prints the
  // summary whatever that flag says and ignores Colour, as escape codes would break the parsing of
  // its lines.
  const struct {
    const char* name;
    common::TOutputOptions options;
    bool shownInLog;
    std::string printed;
  } cases[] = {
      {"human", {}, false, "changes.ini: warning: [Settings] LogLevl: no run reads this key\nDone.\n"},
      {"human, the summary a line of the log already",
       {},
       true,
       "changes.ini: warning: [Settings] LogLevl: no run reads this key\n"},
      {"human in colour",
       {.Colour = true},
       false,
       "\x1b[33mchanges.ini: warning: [Settings] LogLevl: no run reads this key\x1b[0m\n\x1b[1;32mDone.\x1b[0m\n"},
      {"human, quiet", {.Quiet = true}, true, "Done.\n"},
      {"json",
       {.Format = TLogFormat::Json},
       true,
       "{\"level\":\"warning\",\"message\":\"no run reads this key\",\"file\":\"changes.ini\",\"section\":\"Settings\","
       "\"key\":\"LogLevl\"}\n"
       "{\"level\":\"summary\",\"message\":\"Done.\",\"outcome\":\"finished\",\"errors\":0,\"warnings\":1,"
       "\"exitStatus\":1}\n"},
      {"json, quiet, never coloured",
       {.Format = TLogFormat::Json, .Colour = true, .Quiet = true},
       false,
       "{\"level\":\"summary\",\"message\":\"Done.\",\"outcome\":\"finished\",\"errors\":0,\"warnings\":1,"
       "\"exitStatus\":1}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Printed(c.options, c.shownInLog), c.printed);
  }
}

TEST(LogSink, AnOutputThatFailsIsToldAndNotWrittenAgain) {
  std::ostringstream out;
  out.setstate(std::ios::badbit);
  const std::unique_ptr<common::TLogSink> sink = common::MakeLogSink({}, out);
  sink->Write(Warning());
  EXPECT_TRUE(sink->Failed());
  // The stream works again from here, so an empty output shows that the sink remembers its failure
  // and does not ask the stream anew.
  out.clear();
  sink->Summarize(Summary(false));
  EXPECT_EQ(out.str(), "") << "after the first failure nothing more is written";
}

TEST(JsonLine, StringsAreEscapedAndAlwaysUtf8) {
  // The NUL is appended as a counted character, since a literal taken as a C string would end at
  // it. In the last row E9 is not followed by a continuation byte, so the text is not valid UTF-8
  // and is read as Windows-1252: 93 becomes U+201C, the bytes E2 80 9C.
  const struct {
    const char* name;
    std::string text;
    std::string json;
  } cases[] = {
      {"quote and backslash", "say \"hi\" \\ bye", "\"say \\\"hi\\\" \\\\ bye\""},
      {"line ends and tab", "a\nb\r\tc", "\"a\\nb\\r\\tc\""},
      {"other control characters", std::string("\x01\x1b\x7f", 3) + std::string(1, '\0'),
       "\"\\u0001\\u001b\\u007f\\u0000\""},
      {"UTF-8 kept", "J\xC3\xB6rg \xE2\x80\xA2", "\"J\xC3\xB6rg \xE2\x80\xA2\""},
      {"Windows-1252 read as such", "caf\xE9 \x93quoted\x94", "\"caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(common::JsonString(c.text), c.json);
  }
  // Members keep the order in which they were added, and numbers are written without quotes.
  EXPECT_EQ(common::TJsonObject().AddText("a", "x").AddNumber("n", -3).Line(), "{\"a\":\"x\",\"n\":-3}");
}

} // namespace
