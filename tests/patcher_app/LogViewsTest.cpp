#include "patcher/app/LogViews.h"

#include "patcher/engine/UProgressLog.h"
#include "patcher/twoda/TModifierHost.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kestrun::MakeLogLine;
using kestrun::TLogLine;

// A long run's lines: every level, some wider than the view.
std::vector<TLogLine> RunLines(int count) {
  std::vector<TLogLine> lines;
  const uint32_t levels[] = {kestrun::llDebug, kestrun::llInstall, kestrun::llWarning, kestrun::llError};
  for (int i = 0; i < count; ++i) {
    const uint32_t level = levels[i % 4];
    lines.push_back(MakeLogLine("line " + std::to_string(i) + std::string(i % 7 == 0 ? 200 : 0, '-'), level, 0, 0));
  }
  lines.push_back(MakeLogLine("Done.", kestrun::llStatus, 1, 1));
  return lines;
}

template <typename View>
void Write(kestrun::TBatchedLogView& log, View& view, const std::vector<TLogLine>& lines) {
  log.Clear();
  for (const TLogLine& line : lines) {
    log.AppendLine(line);
    log.ProcessEvents();
  }
  log.Flush();
  EXPECT_EQ(log.PendingCount(), 0u);
  EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum()) << "the newest line is in view";
  EXPECT_GT(view.verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(view.horizontalScrollBar()->value(), 0);
}

TEST(LogViews, TheRichViewAppendsEveryLineInItsColourAndShowsTheNewest) {
  QTextEdit view;
  view.resize(300, 200);
  view.setHtml("<p>The mod's description, long enough to wrap in a narrow view.</p>");
  view.show();
  kestrun::TRichLogView log(view);
  const std::vector<TLogLine> lines = RunLines(3000);
  Write(log, view, lines);

  ASSERT_EQ(view.document()->blockCount(), static_cast<int>(lines.size()));
  EXPECT_EQ(view.lineWrapMode(), QTextEdit::NoWrap);
  int i = 0;
  for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next(), ++i) {
    const TLogLine& line = lines[static_cast<size_t>(i)];
    ASSERT_EQ(block.text().toStdString(), line.RichText()) << i;
    const QTextCharFormat format = block.begin().fragment().charFormat();
    ASSERT_EQ(format.foreground().color(), QColor(line.Color.red, line.Color.green, line.Color.blue)) << i;
    ASSERT_EQ(format.fontWeight() == QFont::Bold, line.Bold) << i;
  }
  EXPECT_FALSE(view.document()->isUndoAvailable());
}

TEST(LogViews, ThePlainViewShowsEachLineWithItsPrefix) {
  QPlainTextEdit view;
  view.resize(300, 200);
  view.setPlainText("old text");
  view.show();
  kestrun::TPlainLogView log(view);
  const std::vector<TLogLine> lines = RunLines(3000);
  Write(log, view, lines);

  std::string expected;
  for (const TLogLine& line : lines) expected += (expected.empty() ? "" : "\n") + line.PlainText();
  EXPECT_EQ(view.toPlainText().toStdString(), expected);
}

} // namespace
