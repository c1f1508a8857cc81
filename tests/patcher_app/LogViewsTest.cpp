/*
 * Feeds log lines to the rich and the plain log view and checks what the TLogWidget behind them
 * then shows: text, colour, weight, scroll position and sideways extent. Lines are collected in
 * the batched view and are sure to be in the widget only after Flush, so checks on the widget
 * follow a flush. The last test uses the widget alone, for selecting and copying.
 */
#include "patcher/app/window/LogViews.h"

#include "patcher/app/window/LogWidget.h"
#include "patcher/engine/UProgressLog.h"
#include "patcher/log/LogLevel.h"

#include <QAction>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using kestrun::MakeLogLine;
using kestrun::TLogLine;
using kestrun::TLogWidget;

// A long run's lines: every level, some wider than the view.
std::vector<TLogLine> RunLines(int count) {
  std::vector<TLogLine> lines;
  const uint32_t levels[] = {kestrun::llDebug, kestrun::llInstall, kestrun::llWarning, kestrun::llError};
  for (int i = 0; i < count; ++i) {
    const uint32_t level = levels[i % 4];
    lines.push_back(MakeLogLine("line " + std::to_string(i) + std::string(i % 7 == 0 ? 200 : 0, '-'), level, 0, 0));
  }
  // One line more than asked for: RunLines(3000) gives 3001.
  lines.push_back(MakeLogLine("Done.", kestrun::llStatus, 1, 1));
  return lines;
}

// Writes the lines as the engine does and checks what every log view guarantees: all lines there,
// the newest in view from its start, and a sideways extent that reaches the end of the widest line
// as the font draws it.
void Write(kestrun::TBatchedLogView& log, TLogWidget& view, const std::vector<TLogLine>& lines) {
  log.Clear();
  for (const TLogLine& line : lines) {
    log.AppendLine(line);
    log.ProcessEvents();
  }
  // Brings over whatever the last ProcessEvents left waiting, so the counts below are exact.
  log.Flush();
  EXPECT_EQ(log.PendingCount(), 0u);
  // An ASSERT here leaves only this function, not the test that called it.
  ASSERT_EQ(view.LineCount(), static_cast<int>(lines.size()));
  // Proves that the lines overflow the view; otherwise the next check could pass with both values
  // at 0.
  EXPECT_GT(view.verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
  EXPECT_TRUE(view.viewport()->rect().contains(view.LineRect(view.LineCount() - 1))) << "the newest line is in view";
  EXPECT_EQ(view.horizontalScrollBar()->value(), 0);
  double widest = 0;
  for (int row = 0; row < view.LineCount(); ++row) {
    // Bold text is wider, so each line is measured in the weight it is drawn in.
    QFont font = view.font();
    font.setBold(view.Line(row).Bold);
    widest = std::max(widest, QFontMetricsF(font).horizontalAdvance(view.ShownText(row)));
  }
  // The furthest scroll position plus the visible width is the whole extent: 1700 + 300 for a line
  // of 2000 pixels. Ten pixels either way leave room for margins.
  EXPECT_NEAR(view.horizontalScrollBar()->maximum() + view.viewport()->width(), widest, 10.0);
}

TEST(LogViews, TheRichLogTakesTheDescriptionsPlaceAndShowsEveryLineInItsColour) {
  QWidget window;
  auto* description = new QTextBrowser(&window);
  auto* view = new TLogWidget(&window);
  for (QWidget* shown : {static_cast<QWidget*>(description), static_cast<QWidget*>(view)}) {
    shown->setGeometry(0, 0, 300, 200);
  }
  // Hidden before the window is shown, since children otherwise appear with it; the log itself has
  // to bring the view up.
  view->hide();
  window.show();
  kestrun::TRichLogView log(*view, description);
  const std::vector<TLogLine> lines = RunLines(3000);
  Write(log, *view, lines);
  EXPECT_TRUE(description->isHidden());
  EXPECT_TRUE(view->isVisible());

  for (int i = 0; i < view->LineCount(); ++i) {
    const TLogLine& line = lines[static_cast<size_t>(i)];
    const TLogWidget::TShownLine& shown = view->Line(i);
    // ASSERT stops at the first wrong line instead of reporting thousands.
    ASSERT_EQ(shown.Text, line.RichText()) << i;
    ASSERT_EQ(shown.Colour, QColor(line.Color.red, line.Color.green, line.Color.blue)) << i;
    ASSERT_EQ(shown.Bold, line.Bold) << i;
  }

  log.Clear();
  // Clearing must reset both scroll ranges too, or the empty view could still be scrolled.
  EXPECT_EQ(view->LineCount(), 0);
  EXPECT_EQ(view->verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
}

// A plain log in a shown view of 300 x 200 pixels.
class PlainLogTest : public ::testing::Test {
protected:
  PlainLogTest() {
    view.resize(300, 200);
    view.show();
  }
  // Declared before the log that refers to it, so it is built first and destroyed last.
  TLogWidget view;
  kestrun::TPlainLogView log{view};
};

TEST_F(PlainLogTest, EachLineShowsWithItsPrefixAndTabStops) {
  const std::vector<TLogLine> lines = RunLines(3000);
  Write(log, view, lines);

  for (int i = 0; i < view.LineCount(); ++i) {
    const TLogLine& line = lines[static_cast<size_t>(i)];
    ASSERT_EQ(view.Line(i).Text, line.PlainText()) << i;
    ASSERT_FALSE(view.Line(i).Colour.isValid()) << i;
    ASSERT_FALSE(view.Line(i).Bold) << i;
    // The prefix's tab moves the message to the next multiple of 8 columns.
    std::string shown = line.PlainPrefix.substr(0, line.PlainPrefix.size() - 1);
    // The prefix has lost its tab and is padded instead: 3 characters get 5 spaces to reach column
    // 8, while 8 characters get another 8 to reach 16.
    shown.append(8 - shown.size() % 8, ' ');
    ASSERT_EQ(view.ShownText(i).toStdString(), shown + line.Message) << i;
  }
}

TEST_F(PlainLogTest, AReaderWhoScrolledBackKeepsTheLineAndTheViewFollowsAgainFromTheBottom) {
  const std::vector<TLogLine> lines = RunLines(200);
  log.Clear();
  for (size_t i = 0; i < 100; ++i) log.AppendLine(lines[i]);
  log.Flush();
  // The view has to be at the newest line first, or staying put below would prove nothing.
  ASSERT_TRUE(view.ShowsNewest());

  view.verticalScrollBar()->setValue(10);
  // Fifty new lines arrive while the reader is away from the bottom, and the position must not
  // move.
  for (size_t i = 100; i < 150; ++i) log.AppendLine(lines[i]);
  log.Flush();
  EXPECT_EQ(view.verticalScrollBar()->value(), 10);

  // Going back to the bottom is all it takes to make the view follow again.
  view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
  for (size_t i = 150; i < 200; ++i) log.AppendLine(lines[i]);
  log.Flush();
  EXPECT_TRUE(view.viewport()->rect().contains(view.LineRect(view.LineCount() - 1)));
}

TEST(LogViews, SelectedLogLinesCopyAsTheirText) {
  TLogWidget view;
  view.resize(400, 300);
  view.show();
  std::vector<std::string> texts;
  std::vector<TLogWidget::TShownLine> rows;
  for (int i = 0; i < 9; ++i) {
    texts.push_back(" \u2022 line " + std::to_string(i) + (i == 4 ? "\twith a tab" : ""));
    rows.push_back({texts.back(), QColor(4, 32, 152), i == 8});
  }
  view.AppendLines(rows);
  // The expected text of a range: line breaks between the lines and none after the last.
  auto lines = [&](int first, int last) {
    std::string text;
    for (int i = first; i <= last; ++i) text += (i == first ? "" : "\n") + texts[static_cast<size_t>(i)];
    return text;
  };
  auto at = [&](int row) { return view.LineRect(row).center(); };
  auto copied = [] { return QGuiApplication::clipboard()->text().toStdString(); };
  EXPECT_TRUE(view.SelectedText().isEmpty());

  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at(5));
  EXPECT_EQ(view.SelectedText().toStdString(), lines(5, 5));
  QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, at(2));
  EXPECT_EQ(view.SelectedText().toStdString(), lines(2, 5));
  QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(copied(), lines(2, 5));

  QTest::mousePress(view.viewport(), Qt::LeftButton, {}, at(1));
  QTest::mouseMove(view.viewport(), at(3));
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, at(3));
  EXPECT_EQ(view.SelectedText().toStdString(), lines(1, 3));

  QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
  // The menu is kept in a variable because it must outlive the actions used below.
  const std::unique_ptr<QMenu> menu = view.MakeContextMenu();
  const QList<QAction*> actions = menu->actions();
  ASSERT_EQ(actions.size(), 2);
  ASSERT_TRUE(actions[0]->isEnabled());
  actions[0]->trigger();
  EXPECT_EQ(copied(), lines(0, 8));

  // Clearing drops the selection with the lines, and with nothing selected the copy action is
  // disabled.
  view.Clear();
  EXPECT_TRUE(view.SelectedText().isEmpty());
  EXPECT_FALSE(view.MakeContextMenu()->actions()[0]->isEnabled());
}

} // namespace
