#pragma once

#include "patcher/app/window/LogWidget.h"
#include "patcher/engine/PatcherUi.h"

#include <QElapsedTimer>

#include <cstddef>
#include <vector>

class QWidget;

namespace kestrun {

// A log view that appends in batches: AppendLine only queues the line as the view shows it;
// ProcessEvents appends the queue when the last batch is older than a few milliseconds, scrolls to
// the newest line unless the reader scrolled back, and lets pending window events run, so the busy window keeps
// painting and scrolling while the run appends line after line.
class TBatchedLogView : public TLogView {
public:
  // Longest time the queue waits. Appending costs the same for any number of lines, so a batch is
  // only bounded in time: the view is brought up to date twenty times a second.
  static constexpr int kBatchMilliseconds = 50;

  explicit TBatchedLogView(TLogWidget& view);

  void Clear() override;
  void AppendLine(const TLogLine& line) override;
  void ProcessEvents() override;
  // Appends every queued line now, scrolling to the newest unless the reader scrolled back. Called
  // before any dialog is shown and when a run ends, so what the user sees is complete.
  void Flush();
  size_t PendingCount() const noexcept { return pending_.size(); }

protected:
  virtual void ClearView();
  // The line as this view shows it.
  virtual TLogWidget::TShownLine Shown(const TLogLine& line) const = 0;
  TLogWidget& View() const noexcept { return view_; }

private:
  TLogWidget& view_;
  std::vector<TLogWidget::TShownLine> pending_;
  // One clock for both intervals: the time of the last batch and of the last pass over the window's
  // events, in its milliseconds; -1 for none yet.
  QElapsedTimer clock_;
  qint64 lastFlush_ = -1;
  qint64 lastEvents_ = -1;
};

// The progress log in rich-text form (TLogLine::RichText) in a log widget: each line in its colour,
// status lines bold. Clearing shows the log widget in place of `replaced` (the description view in
// the same place of the window), which it hides.
class TRichLogView final : public TBatchedLogView {
public:
  explicit TRichLogView(TLogWidget& view, QWidget* replaced = nullptr) : TBatchedLogView(view), replaced_(replaced) {}

protected:
  void ClearView() override;
  TLogWidget::TShownLine Shown(const TLogLine& line) const override;

private:
  QWidget* replaced_;
};

// The progress log in plain-text form (TLogLine::PlainText: prefix + message) in a log widget, in
// the widget's text colour.
class TPlainLogView final : public TBatchedLogView {
public:
  explicit TPlainLogView(TLogWidget& view) : TBatchedLogView(view) {}

protected:
  TLogWidget::TShownLine Shown(const TLogLine& line) const override;
};

} // namespace kestrun
