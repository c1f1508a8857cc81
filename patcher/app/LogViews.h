#pragma once

#include "patcher/engine/PatcherUi.h"

#include <QElapsedTimer>

#include <cstddef>
#include <vector>

class QWidget;

namespace kestrun {

class TLogWidget;

// A log view that appends in batches: AppendLine only queues; ProcessEvents appends the queue when
// the last batch is older than a few milliseconds or the queue has grown long, scrolls to the
// newest line and lets pending window events run, so the busy window keeps painting and scrolling
// while the run appends line after line. A long log costs one insertion per batch, never a
// relayout of the whole document per line.
class TBatchedLogView : public TLogView {
public:
  // Longest time the queue waits, and the length at which it is appended at once.
  static constexpr int kBatchMilliseconds = 50;
  static constexpr size_t kBatchLines = 500;

  void Clear() override;
  void AppendLine(const TLogLine& line) override;
  void ProcessEvents() override;
  // Appends every queued line now and scrolls to the newest. Called before any dialog is shown and
  // when a run ends, so what the user sees is complete.
  void Flush();
  size_t PendingCount() const noexcept { return pending_.size(); }

protected:
  virtual void ClearView() = 0;
  virtual void AppendToView(const std::vector<TLogLine>& lines) = 0;

private:
  std::vector<TLogLine> pending_;
  QElapsedTimer sinceFlush_;
  QElapsedTimer sinceEvents_;
};

// The progress log in rich-text form (TLogLine::RichText) in a log widget: each line in its colour,
// status lines bold. Clearing shows the log widget in place of `replaced` (the description view in
// the same place of the window), which it hides.
class TRichLogView final : public TBatchedLogView {
public:
  explicit TRichLogView(TLogWidget& view, QWidget* replaced = nullptr) : view_(view), replaced_(replaced) {}

protected:
  void ClearView() override;
  void AppendToView(const std::vector<TLogLine>& lines) override;

private:
  TLogWidget& view_;
  QWidget* replaced_;
};

// The progress log in plain-text form (TLogLine::PlainText: prefix + message) in a log widget, in
// the widget's text colour.
class TPlainLogView final : public TBatchedLogView {
public:
  explicit TPlainLogView(TLogWidget& view) : view_(view) {}

protected:
  void ClearView() override;
  void AppendToView(const std::vector<TLogLine>& lines) override;

private:
  TLogWidget& view_;
};

} // namespace kestrun
