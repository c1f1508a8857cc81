#include "patcher/app/LogViews.h"

#include "patcher/app/LogWidget.h"

#include <QCoreApplication>

namespace kestrun {

namespace {

// Pending window events are let run at most this often; a run writes far more lines than a screen
// can show, and an idle pass over the event queue per line would add up over a long log.
constexpr int kEventsMilliseconds = 10;

// Appends the lines in the form `shown` gives them and brings the newest into view.
template <typename Shown>
void AppendShown(TLogWidget& view, const std::vector<TLogLine>& lines, Shown shown) {
  std::vector<TLogWidget::TShownLine> rows;
  rows.reserve(lines.size());
  for (const TLogLine& line : lines) rows.push_back(shown(line));
  view.AppendLines(std::move(rows));
  view.ScrollToNewest();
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
  view_.Clear();
  if (replaced_ != nullptr) {
    replaced_->hide();
    view_.show();
  }
}

void TRichLogView::AppendToView(const std::vector<TLogLine>& lines) {
  AppendShown(view_, lines, [](const TLogLine& line) {
    return TLogWidget::TShownLine{QString::fromStdString(line.RichText()),
                                  QColor(line.Color.red, line.Color.green, line.Color.blue), line.Bold};
  });
}

void TPlainLogView::ClearView() { view_.Clear(); }

void TPlainLogView::AppendToView(const std::vector<TLogLine>& lines) {
  // An invalid colour: the widget's own text colour.
  AppendShown(view_, lines, [](const TLogLine& line) {
    return TLogWidget::TShownLine{QString::fromStdString(line.PlainText()), QColor(), false};
  });
}

} // namespace kestrun
