#include "patcher/app/window/LogViews.h"

#include <QCoreApplication>

namespace kestrun {

namespace {

// Pending window events are let run at most this often; a run writes far more lines than a screen
// can show, and an idle pass over the event queue per line would add up over a long log.
constexpr int kEventsMilliseconds = 10;

} // namespace

TBatchedLogView::TBatchedLogView(TLogWidget& view) : view_(view) { clock_.start(); }

void TBatchedLogView::Clear() {
  pending_.clear();
  ClearView();
  lastFlush_ = -1;
}

void TBatchedLogView::AppendLine(const TLogLine& line) { pending_.push_back(Shown(line)); }

void TBatchedLogView::ProcessEvents() {
  // One look at the clock per line: a long run writes a line every few microseconds.
  const qint64 now = clock_.elapsed();
  // The first line of a run shows at once; later lines wait for the batch.
  if (!pending_.empty() && (lastFlush_ < 0 || now - lastFlush_ >= kBatchMilliseconds)) {
    Flush();
  }
  if (lastEvents_ < 0 || now - lastEvents_ >= kEventsMilliseconds) {
    // User input is handled, not held back: input held back would reach the window once the run is
    // over, and a click on the then enabled Exit would end the program before the log was read.
    // While the run lasts the window's buttons are disabled and it refuses to close.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    lastEvents_ = clock_.elapsed();
  }
}

void TBatchedLogView::Flush() {
  lastFlush_ = clock_.elapsed();
  if (pending_.empty()) return;
  // A reader who scrolled back to an earlier line keeps it in view; otherwise the view follows
  // the newest line.
  const bool following = view_.ShowsNewest();
  view_.AppendLines(pending_);
  if (following) view_.ScrollToNewest();
}

void TBatchedLogView::ClearView() { view_.Clear(); }

void TRichLogView::ClearView() {
  TBatchedLogView::ClearView();
  if (replaced_ != nullptr) {
    replaced_->hide();
    View().show();
  }
}

TLogWidget::TShownLine TRichLogView::Shown(const TLogLine& line) const {
  return {line.RichText(), QColor(line.Color.red, line.Color.green, line.Color.blue), line.Bold};
}

TLogWidget::TShownLine TPlainLogView::Shown(const TLogLine& line) const {
  // An invalid colour: the widget's own text colour.
  return {line.PlainText(), QColor(), false};
}

} // namespace kestrun
