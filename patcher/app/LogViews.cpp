#include "patcher/app/LogViews.h"

#include "common/qt/RichTextQt.h"
#include "patcher/engine/UProgressLog.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace kestrun {

namespace {

// Pending window events are let run at most this often; a run writes far more lines than a screen
// can show, and an idle pass over the event queue per line would add up over a long log.
constexpr int kEventsMilliseconds = 10;

// Shows the start of the last line: the newest line comes into view without scrolling sideways to
// the end of a long line.
template <typename View>
void ScrollToNewestLine(View& view) {
  QTextCursor cursor = view.textCursor();
  cursor.movePosition(QTextCursor::End);
  cursor.movePosition(QTextCursor::StartOfBlock);
  view.setTextCursor(cursor);
  view.ensureCursorVisible();
  // The line is in view; the document's bottom margin below it too.
  QScrollBar* bar = view.verticalScrollBar();
  bar->setValue(bar->maximum());
}

} // namespace

void TBatchedLogView::Clear() {
  pending_.clear();
  ClearView();
  sinceFlush_.invalidate();
}

void TBatchedLogView::AppendLine(const TLogLine& line) { pending_.push_back(line); }

void TBatchedLogView::ProcessEvents() {
  // The first line of a run shows at once; later lines wait for the batch.
  if (!pending_.empty() &&
      (!sinceFlush_.isValid() || sinceFlush_.elapsed() >= kBatchMilliseconds || pending_.size() >= kBatchLines)) {
    Flush();
  }
  if (!sinceEvents_.isValid() || sinceEvents_.elapsed() >= kEventsMilliseconds) {
    // User input is handled, not held back: input held back would reach the window once the run is
    // over, and a click on the then enabled Exit would end the program before the log was read.
    // While the run lasts the window's buttons are disabled and it refuses to close.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    sinceEvents_.start();
  }
}

void TBatchedLogView::Flush() {
  sinceFlush_.start();
  if (pending_.empty()) return;
  AppendToView(pending_);
  pending_.clear();
}

void TRichLogView::ClearView() {
  view_.clear();
  // The log is append-only: an undo history would only hold a second copy of it.
  view_.setUndoRedoEnabled(false);
  view_.setLineWrapMode(QTextEdit::NoWrap);
}

void TRichLogView::AppendToView(const std::vector<TLogLine>& lines) {
  QTextDocument& document = *view_.document();
  QTextCursor cursor(&document);
  cursor.movePosition(QTextCursor::End);
  cursor.beginEditBlock();
  if (!document.isEmpty()) cursor.insertBlock();
  common::InsertStyledDocument(cursor, RichLogModel(lines), common::LinkDetection::Off);
  cursor.endEditBlock();
  ScrollToNewestLine(view_);
}

void TPlainLogView::ClearView() {
  view_.clear();
  view_.setUndoRedoEnabled(false);
  view_.setTabStopDistance(QFontMetricsF(view_.font()).horizontalAdvance(QLatin1Char(' ')) * 8);
}

void TPlainLogView::AppendToView(const std::vector<TLogLine>& lines) {
  QStringList texts;
  texts.reserve(static_cast<qsizetype>(lines.size()));
  for (const TLogLine& line : lines) texts << QString::fromStdString(line.PlainText());
  view_.appendPlainText(texts.join(QLatin1Char('\n')));
  ScrollToNewestLine(view_);
}

} // namespace kestrun
