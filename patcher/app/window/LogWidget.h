#pragma once

#include "common/BlockList.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class QMenu;

namespace kestrun {

// A view of the window's progress log: lines of text, each in one colour, some bold, shown without
// wrapping in "Courier New" 8 pt (or the system's monospace font where that is missing), tabs
// stopping every 8 columns. Lines are kept as they are and only the rows in view are painted, with
// one line height for all, so a log of hundreds of thousands of lines appends and scrolls as fast
// as a short one. Whole lines can be selected (click, Shift+click, drag, Ctrl+A) and copied as
// plain text (Ctrl+C, context menu).
class TLogWidget : public QAbstractScrollArea {
public:
  struct TShownLine {
    TShownLine(std::string text, QColor colour, bool bold)
        : Text(std::move(text)), Colour(colour), Bold(bold), Tabs(std::count(Text.begin(), Text.end(), '\t')) {}

    std::string Text; // UTF-8; turned into the window's text only for the lines drawn or copied
    QColor Colour;    // invalid: the view's text colour
    bool Bold = false;
    // Counted while the text is fresh in memory, so that sizing the view need not read it again.
    std::ptrdiff_t Tabs = 0;
  };

  explicit TLogWidget(QWidget* parent = nullptr);
  ~TLogWidget() override;

  // Removes every line and the selection.
  void Clear();
  // Moves the lines after the last one; `lines` keeps its room for the next batch.
  void AppendLines(std::vector<TShownLine>& lines);
  // Scrolls so the newest line is in view, from its start.
  void ScrollToNewest();
  // True when the newest line is in view (always for a view without lines).
  bool ShowsNewest() const;

  int LineCount() const noexcept { return static_cast<int>(lines_.Size()); }
  // Line `row`, 0 <= row < LineCount().
  const TShownLine& Line(int row) const { return lines_[static_cast<size_t>(row)]; }
  // Line `row`'s text as drawn: each tab replaced by the spaces up to the next tab stop.
  QString ShownText(int row) const;
  // Where line `row` is drawn, in viewport coordinates (outside the viewport when scrolled away).
  QRect LineRect(int row) const;

  // Selects every line.
  void SelectAll();
  // The selected lines' texts, one per text line (no line break after the last); empty when
  // nothing is selected.
  QString SelectedText() const;
  // Puts the selected lines' text on the clipboard; does nothing when nothing is selected.
  void CopySelection() const;
  // The context menu: Copy (enabled with a selection) and Select All.
  std::unique_ptr<QMenu> MakeContextMenu();

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  void UpdateMetrics();
  void UpdateScrollBars();
  int RowsInView() const;
  int RowAt(int y) const;
  bool HasSelection() const noexcept { return anchor_ >= 0; }
  bool IsSelected(int row) const noexcept;
  void SelectTo(int row, bool extend);
  int TextWidth(const TShownLine& line) const;
  // True when `line` cannot be wider than `width`, known without measuring it.
  bool NoWiderThan(const TShownLine& line, int width) const;

  // Blocks of a thousand lines, small enough to come from the heap the log's texts come from.
  common::BlockList<TShownLine, 1024> lines_;
  QFont boldFont_;
  int lineHeight_ = 1;
  int ascent_ = 0;
  // The one advance of a character in the regular and the bold font when they are monospaced, else 0.
  qreal advance_ = 0;
  qreal boldAdvance_ = 0;
  // The width of the widest line, in pixels: the extent of the horizontal scroll bar.
  int widestWidth_ = 0;
  // Selected lines: from the anchor (where the selection started) to the current line, either way.
  int anchor_ = -1;
  int current_ = -1;
};

} // namespace kestrun
