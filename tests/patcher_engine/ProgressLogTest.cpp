/*
 * Writes lines of each level to the engine's progress log and checks which reach the view, how
 * they look and what is counted. An engine takes its settings from the INI written just before it
 * is made, then WriteLog counts the line, decides by LogLevel whether it is shown and hands it to
 * the rich or the plain view. A status line also depends on the errors and warnings counted before
 * it, so the order of the calls matters. The last tests need no engine: they build lines with
 * MakeLogLine and turn them into the text of a log file.
 */
#include "common/RtfReader.h"
#include "patcher/engine/UProgressLog.h"
#include "tests/patcher_engine/EngineFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using enginetest::EngineTest;
using kestrun::llDebug;
using kestrun::llError;
using kestrun::llInstall;
using kestrun::llStatus;
using kestrun::llWarning;
using kestrun::TLogLine;

// One line of each level (and one of a level that is none of them), in this order.
void WriteOneOfEach(kestrun::TKestrun& engine) {
  engine.Log().WriteLog("d", llDebug);
  engine.Log().WriteLog("e", llError);
  engine.Log().WriteLog("w", llWarning);
  engine.Log().WriteLog("i", llInstall);
  // "x" appears in none of the expected lists, not even at level 9, and it raises neither count.
  engine.Log().WriteLog("x", 3);
  engine.Log().WriteLog("s", llStatus);
}

// Reduces the lines to their messages, so that the tests compare order and selection without
// prefixes or colours.
std::vector<std::string> Messages(const std::vector<TLogLine>& lines) {
  std::vector<std::string> out;
  for (const TLogLine& line : lines) out.push_back(line.Message);
  return out;
}

TEST_F(EngineTest, LogLevelChoosesTheShownLinesWhileErrorsAndWarningsAreAlwaysCounted) {
  const struct {
    const char* logLevel;
    std::vector<std::string> shown;
    int counted; // errors and warnings, each: the exit status follows them whatever is shown
  } cases[] = {
      {"0", {}, 1},
      {"-1", {}, 1},
      {"1", {"i", "s"}, 1},
      {"2", {"e", "i", "s"}, 1},
      {"3", {"e", "w", "i", "s"}, 1},
      {"4", {"d", "e", "w", "i", "s"}, 1},
      {"9", {"d", "e", "w", "i", "s"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logLevel);
    // The view belongs to the fixture and outlives each engine, so lines of the previous case are
    // removed here.
    rich.Clear();
    WriteIni(std::string("[Settings]\nLogLevel=") + c.logLevel + "\n");
    kestrun::TKestrun& engine = NewEngine();
    WriteOneOfEach(engine);
    EXPECT_EQ(Messages(rich.Lines()), c.shown);
    EXPECT_EQ(engine.ErrorCount(), c.counted);
    EXPECT_EQ(engine.WarningCount(), c.counted);
    // Only shown lines count here: at level 2 that is three of the six written.
    EXPECT_EQ(engine.Log().LogLineCount(), static_cast<int32_t>(c.shown.size()));
  }
}

TEST_F(EngineTest, AnErrorLineHasItsPrefixInPlainTextAndItsWordInRichText) {
  // No LogLevel is given, so this also relies on a default that shows errors.
  WriteIni("[Settings]\nPlaintextLog=1\n");
  NewEngine().Log().WriteLog("File missing.", llError);
  ASSERT_EQ(plain.Lines().size(), 1u);
  EXPECT_EQ(plain.Lines()[0].PlainText(), " [Error] \tFile missing.");
  EXPECT_TRUE(rich.Lines().empty());

  WriteIni("[Settings]\n");
  NewEngine().Log().WriteLog("File missing.", llError);
  ASSERT_EQ(rich.Lines().size(), 1u);
  const TLogLine& line = rich.Lines()[0];
  // The three bytes are the bullet in UTF-8. Rich text has the bullet and a word where plain text
  // has a bracketed prefix and a tab.
  EXPECT_EQ(line.RichText(), " \xE2\x80\xA2 Error: File missing.");
  EXPECT_EQ(line.Color, kestrun::kErrorColor);
  EXPECT_FALSE(line.Bold);
}

TEST_F(EngineTest, EachLevelHasItsPrefixWordAndColour) {
  WriteIni("[Settings]\nLogLevel=4\n");
  kestrun::TKestrun& engine = NewEngine();
  engine.Log().WriteLog("d", llDebug);
  engine.Log().WriteLog("w", llWarning);
  engine.Log().WriteLog("i", llInstall);
  const std::vector<TLogLine>& lines = rich.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].PlainText(), " [Debug] \td");
  // Debug lines get no word in rich text, so only their colour sets them apart there.
  EXPECT_EQ(lines[0].RichText(), " \xE2\x80\xA2 d");
  EXPECT_EQ(lines[0].Color, kestrun::kDebugColor);
  EXPECT_EQ(lines[1].PlainText(), " [Warning] \tw");
  EXPECT_EQ(lines[1].RichText(), " \xE2\x80\xA2 Warning: w");
  EXPECT_EQ(lines[1].Color, kestrun::kWarningColor);
  EXPECT_EQ(lines[2].PlainText(), " [Install] \ti");
  EXPECT_EQ(lines[2].Color, kestrun::kInstallColor);
}

TEST_F(EngineTest, AStatusLineIsBoldAndColouredByTheCountsAtThatMoment) {
  WriteIni("[Settings]\nLogLevel=2\n");
  kestrun::TKestrun& engine = NewEngine();
  engine.Log().WriteLog("first", llStatus);
  // Level 2 hides this line, but it is counted, which is enough to turn the next status line into
  // a warning.
  engine.Log().WriteLog("hidden warning", llWarning);
  engine.Log().WriteLog("second", llStatus);
  engine.Log().WriteLog("an error", llError);
  engine.Log().WriteLog("third", llStatus);

  const std::vector<TLogLine>& lines = rich.Lines();
  // The hidden warning takes no place: index 2 is the error line and index 3 the third status
  // line.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].PlainText(), " [STATUS] \tfirst");
  EXPECT_EQ(lines[0].Color, kestrun::kStatusColor);
  EXPECT_EQ(lines[1].PlainText(), " [STATUS - WARNING] \tsecond");
  EXPECT_EQ(lines[1].Color, kestrun::kWarningColor);
  // One warning and one error have been counted by now, and the error decides prefix and colour.
  EXPECT_EQ(lines[3].PlainText(), " [STATUS - ERROR] \tthird");
  EXPECT_EQ(lines[3].Color, kestrun::kErrorColor);
  for (size_t i : {0u, 1u, 3u}) EXPECT_TRUE(lines[i].Bold);
  EXPECT_EQ(lines[3].RichText(), " \xE2\x80\xA2 third");
}

// Counts how the engine drives a view.
class CountingView : public kestrun::TLogView {
public:
  void Clear() override { ++clears; }
  void AppendLine(const TLogLine&) override { ++appends; }
  void ProcessEvents() override { ++events; }
  int clears = 0, appends = 0, events = 0;
};

TEST_F(EngineTest, TheFirstCallClearsTheViewInUseEvenWhenItsLineIsNotShown) {
  WriteIni("[Settings]\nLogLevel=1\n");
  kestrun::TKestrun& engine = NewEngine();
  // These two lines go straight into the views, past the engine, and stand for text that was there
  // before the run.
  rich.AppendLine(kestrun::MakeLogLine("the mod description", llInstall, 0, 0));
  plain.AppendLine(kestrun::MakeLogLine("untouched", llInstall, 0, 0));

  engine.Log().WriteLog("a detail", llDebug);
  EXPECT_EQ(rich.ClearCount(), 1);
  EXPECT_TRUE(rich.Lines().empty());
  engine.Log().WriteLog("shown", llStatus);
  // The view may be cleared again until a line is shown, so the count is taken here instead of
  // being expected to stay 1.
  const int clearsUntilShown = rich.ClearCount();
  engine.Log().WriteLog("more", llInstall);
  EXPECT_EQ(rich.ClearCount(), clearsUntilShown) << "only lines are appended after the first shown line";
  EXPECT_EQ(Messages(rich.Lines()), (std::vector<std::string>{"shown", "more"}));
  // The plain view is not in use with these settings, so it must not be cleared.
  EXPECT_EQ(Messages(plain.Lines()), (std::vector<std::string>{"untouched"}));
}

TEST_F(EngineTest, PendingEventsRunAfterEveryLineShownOrNotButNotAtLogLevelZero) {
  for (const char* level : {"1", "0"}) {
    WriteIni(std::string("[Settings]\nLogLevel=") + level + "\n");
    kestrun::TKestrun& engine = NewEngine();
    CountingView view;
    engine.SetRichLog(&view);
    engine.Log().WriteLog("hidden", llDebug);
    engine.Log().WriteLog("shown", llInstall);
    if (std::string(level) == "1") {
      // Two lines were written and one was hidden, so events run twice but only one line is
      // appended.
      EXPECT_EQ(view.events, 2);
      EXPECT_EQ(view.appends, 1);
    } else {
      // The counters only go up, so a sum of 0 means that each of them is 0.
      EXPECT_EQ(view.clears + view.appends + view.events, 0) << "LogLevel 0 leaves the view alone";
    }
  }
}

TEST(ProgressLogText, GameTextBytesAreShownAsWindows1252AndUtf8StaysAsItIs) {
  // Byte E9 is é in Windows-1252 and becomes C3 A9, while 93 and 94 are the curly quotes. Valid
  // UTF-8 as in the next check must pass unchanged, or its ö would turn into two characters.
  EXPECT_EQ(kestrun::ToLogText("caf\xE9 \x93quoted\x94"), "caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D");
  EXPECT_EQ(kestrun::ToLogText("/home/j\xC3\xB6rg/game/"), "/home/j\xC3\xB6rg/game/");
}

TEST(ProgressLogFiles, ThePlainLogIsOneLinePerShownLine) {
  const std::vector<TLogLine> lines = {kestrun::MakeLogLine("started", llStatus, 0, 0),
                                       kestrun::MakeLogLine("gone", llError, 0, 1)};
  EXPECT_EQ(kestrun::PlainLogDocument(lines), " [STATUS] \tstarted\n [Error] \tgone\n");
}

TEST(ProgressLogFiles, TheRichLogIsAnRtfDocumentThatReadsBackWithColoursAndBold) {
  // The texts include braces and a backslash, which RTF needs escaped, and a byte outside ASCII.
  // The levels bring in all five colours.
  const std::vector<TLogLine> lines = {kestrun::MakeLogLine("started", llStatus, 0, 0),
                                       kestrun::MakeLogLine("a {brace} \\", llDebug, 0, 0),
                                       kestrun::MakeLogLine("gone", llError, 0, 1),
                                       kestrun::MakeLogLine("odd", llWarning, 1, 1),
                                       kestrun::MakeLogLine("copied caf\xE9", llInstall, 1, 1),
                                       kestrun::MakeLogLine("Done.", llStatus, 1, 1)};
  const std::string rtf = kestrun::RichLogDocument(lines);

  EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
  // In Windows-1252 the bullet is the single byte 95, which RTF writes as an escape.
  EXPECT_NE(rtf.find("\\'95"), std::string::npos) << "the bullet is the code page's byte";
  EXPECT_NE(rtf.find("Courier New"), std::string::npos);
  // The leading semicolon is the empty automatic entry, so the five colours are numbered from 1.
  EXPECT_NE(rtf.find("{\\colortbl ;\\red4\\green32\\blue152;\\red156\\green2\\blue2;\\red160\\green87\\blue2;"
                     "\\red46\\green46\\blue46;\\red2\\green97\\blue17;}"),
            std::string::npos);

  const common::StyledDocument read = common::ReadRtf(rtf);
  // Equal counts also rule out an empty paragraph at the end, and they guard the indexing below.
  ASSERT_EQ(read.paragraphs.size(), lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(read.paragraphs[i].PlainText(), lines[i].RichText());
    // Bullet and message share one style, so each line reads back as a single run.
    ASSERT_EQ(read.paragraphs[i].runs.size(), 1u);
    const common::TextStyle& style = read.paragraphs[i].runs[0].style;
    EXPECT_EQ(style.colour, lines[i].Color);
    EXPECT_EQ(style.bold, lines[i].Bold);
    EXPECT_EQ(style.fontName, "Courier New");
    // RTF stores font sizes in half points, so 8.0 is written as 16.
    EXPECT_EQ(style.pointSize, 8.0);
  }
}

} // namespace
