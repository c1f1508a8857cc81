#include "patcher/app/window/LogWidget.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStringList>
#include <QtMath>

#include <algorithm>
#include <string_view>

namespace kestrun {

namespace {

// Space around the lines, as a text view keeps around its document.
constexpr int kMargin = 4;
// Pixels per step of the horizontal scroll bar's arrows.
constexpr int kHorizontalStep = 20;
constexpr int kTabColumns = 8;

// The advance every character has in `font` when the font is monospaced, else 0. Tested on
// characters of different widths in a proportional font; a font's own fixed-pitch flag is not
// always set.
qreal MonospaceAdvance(const QFont& font) {
  const QFontMetricsF metrics(font);
  const QString sample = QStringLiteral("iW .m_\u2022");
  const qreal advance = metrics.horizontalAdvance(QLatin1Char('i'));
  for (const QChar ch : sample) {
    if (!qFuzzyCompare(metrics.horizontalAdvance(ch), advance)) return 0;
  }
  return qFuzzyCompare(metrics.horizontalAdvance(sample), advance * static_cast<qreal>(sample.size())) ? advance : 0;
}

// The columns UTF-8 `text` takes, its tabs expanded, when every other character is one that a
// monospaced font draws at its one advance (printable Latin characters up to U+017F and the
// bullet); else -1, and the text is measured (scripts the font lacks are drawn from other fonts, at
// other widths).
int PlainColumns(std::string_view text) {
  int columns = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      ++columns;
    } else if (byte == '\t') {
      columns += kTabColumns - columns % kTabColumns;
    } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0xA0) {
      ++columns, ++i; // U+00A0 to U+00BF
    } else if (byte >= 0xC3 && byte <= 0xC5 && i + 1 < text.size()) {
      ++columns, ++i; // U+00C0 to U+017F
    } else if (text.substr(i, 3) == "\u2022") {
      ++columns, i += 2;
    } else {
      return -1;
    }
  }
  return columns;
}

QString ExpandTabs(const QString& text) {
  if (!text.contains(QLatin1Char('\t'))) return text;
  QString expanded;
  for (const QChar ch : text) {
    if (ch == QLatin1Char('\t')) {
      expanded += QString(kTabColumns - expanded.size() % kTabColumns, QLatin1Char(' '));
    } else {
      expanded += ch;
    }
  }
  return expanded;
}

int FloorDivide(int value, int divisor) {
  const int quotient = value / divisor;
  return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

QFont LogFont() {
  QFont font(QStringLiteral("Courier New"), 8);
  font.setStyleHint(QFont::TypeWriter);
  return font;
}

} // namespace

TLogWidget::TLogWidget(QWidget* parent) : QAbstractScrollArea(parent) {
  setFont(LogFont());
  setFocusPolicy(Qt::StrongFocus);
  UpdateMetrics();
  UpdateScrollBars();
}

TLogWidget::~TLogWidget() = default;

void TLogWidget::Clear() {
  // The memory of a long log goes with it.
  lines_.Clear();
  widestWidth_ = 0;
  anchor_ = current_ = -1;
  UpdateScrollBars();
  viewport()->update();
}

void TLogWidget::AppendLines(std::vector<TShownLine>& lines) {
  for (TShownLine& line : lines) {
    if (!NoWiderThan(line, widestWidth_)) widestWidth_ = std::max(widestWidth_, TextWidth(line));
    lines_.EmplaceBack(std::move(line));
  }
  lines.clear();
  UpdateScrollBars();
  viewport()->update();
}

void TLogWidget::ScrollToNewest() {
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  horizontalScrollBar()->setValue(0);
}

bool TLogWidget::ShowsNewest() const { return verticalScrollBar()->value() >= verticalScrollBar()->maximum(); }

QString TLogWidget::ShownText(int row) const { return ExpandTabs(QString::fromStdString(Line(row).Text)); }

QRect TLogWidget::LineRect(int row) const {
  return {0, kMargin + (row - verticalScrollBar()->value()) * lineHeight_, viewport()->width(), lineHeight_};
}

void TLogWidget::SelectAll() {
  if (lines_.Empty()) return;
  anchor_ = 0;
  current_ = LineCount() - 1;
  viewport()->update();
}

QString TLogWidget::SelectedText() const {
  if (!HasSelection()) return {};
  QStringList texts;
  for (int row = std::min(anchor_, current_); row <= std::max(anchor_, current_); ++row) {
    texts << QString::fromStdString(lines_[static_cast<size_t>(row)].Text);
  }
  return texts.join(QLatin1Char('\n'));
}

void TLogWidget::CopySelection() const {
  if (HasSelection()) QGuiApplication::clipboard()->setText(SelectedText());
}

std::unique_ptr<QMenu> TLogWidget::MakeContextMenu() {
  auto menu = std::make_unique<QMenu>(this);
  QAction* copy = menu->addAction(QStringLiteral("&Copy"));
  copy->setShortcut(QKeySequence::Copy);
  copy->setEnabled(HasSelection());
  connect(copy, &QAction::triggered, this, [this] { CopySelection(); });
  QAction* all = menu->addAction(QStringLiteral("Select &All"));
  all->setShortcut(QKeySequence::SelectAll);
  all->setEnabled(!lines_.Empty());
  connect(all, &QAction::triggered, this, [this] { SelectAll(); });
  return menu;
}

void TLogWidget::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QRect area = event->rect();
  const int x = kMargin - horizontalScrollBar()->value();
  const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
  for (int row = RowAt(area.top()); row < LineCount(); ++row) {
    const QRect rect = LineRect(row);
    if (rect.top() > area.bottom()) break;
    const TShownLine& line = lines_[static_cast<size_t>(row)];
    if (IsSelected(row)) {
      painter.fillRect(rect, palette().brush(group, QPalette::Highlight));
      painter.setPen(palette().color(group, QPalette::HighlightedText));
    } else {
      painter.setPen(line.Colour.isValid() ? line.Colour : palette().color(group, QPalette::Text));
    }
    painter.setFont(line.Bold ? boldFont_ : font());
    painter.drawText(x, rect.top() + ascent_, ShownText(row));
  }
}

void TLogWidget::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void TLogWidget::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() != QEvent::FontChange) return;
  UpdateMetrics();
  // Widths measured in the old font no longer hold.
  widestWidth_ = 0;
  lines_.ForEach([this](const TShownLine& line) { widestWidth_ = std::max(widestWidth_, TextWidth(line)); });
  UpdateScrollBars();
  viewport()->update();
}

void TLogWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || lines_.Empty()) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  SelectTo(RowAt(event->position().toPoint().y()), event->modifiers().testFlag(Qt::ShiftModifier));
}

void TLogWidget::mouseMoveEvent(QMouseEvent* event) {
  if (!event->buttons().testFlag(Qt::LeftButton) || !HasSelection()) {
    QAbstractScrollArea::mouseMoveEvent(event);
    return;
  }
  // Dragging past the top or bottom edge scrolls on, a line per move.
  const int y = event->position().toPoint().y();
  if (y < 0) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  if (y >= viewport()->height()) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  SelectTo(RowAt(y), true);
}

void TLogWidget::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::SelectAll)) {
    SelectAll();
  } else if (event->matches(QKeySequence::Copy)) {
    CopySelection();
  } else if (event->matches(QKeySequence::MoveToStartOfDocument)) {
    verticalScrollBar()->setValue(0);
  } else if (event->matches(QKeySequence::MoveToEndOfDocument)) {
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  } else {
    QAbstractScrollArea::keyPressEvent(event);
  }
}

void TLogWidget::contextMenuEvent(QContextMenuEvent* event) { MakeContextMenu()->exec(event->globalPos()); }

void TLogWidget::UpdateMetrics() {
  boldFont_ = font();
  boldFont_.setBold(true);
  const QFontMetrics regular(font());
  const QFontMetrics bold(boldFont_);
  lineHeight_ = std::max({regular.lineSpacing(), bold.lineSpacing(), 1});
  ascent_ = std::max(regular.ascent(), bold.ascent());
  advance_ = MonospaceAdvance(font());
  boldAdvance_ = MonospaceAdvance(boldFont_);
}

void TLogWidget::UpdateScrollBars() {
  const int rows = RowsInView();
  QScrollBar* vertical = verticalScrollBar();
  vertical->setRange(0, std::max(0, LineCount() - rows));
  vertical->setSingleStep(1);
  vertical->setPageStep(rows);
  QScrollBar* horizontal = horizontalScrollBar();
  horizontal->setRange(0, std::max(0, widestWidth_ + 2 * kMargin - viewport()->width()));
  horizontal->setSingleStep(kHorizontalStep);
  horizontal->setPageStep(viewport()->width());
}

int TLogWidget::RowsInView() const { return std::max(1, (viewport()->height() - 2 * kMargin) / lineHeight_); }

int TLogWidget::RowAt(int y) const {
  const int row = verticalScrollBar()->value() + FloorDivide(y - kMargin, lineHeight_);
  return std::clamp(row, 0, std::max(0, LineCount() - 1));
}

bool TLogWidget::IsSelected(int row) const noexcept {
  return HasSelection() && row >= std::min(anchor_, current_) && row <= std::max(anchor_, current_);
}

void TLogWidget::SelectTo(int row, bool extend) {
  if (!extend || !HasSelection()) anchor_ = row;
  current_ = row;
  viewport()->update();
}

int TLogWidget::TextWidth(const TShownLine& line) const {
  // Measuring every line of a long log would cost more than the run that writes it.
  const qreal advance = line.Bold ? boldAdvance_ : advance_;
  const int columns = advance > 0 ? PlainColumns(line.Text) : -1;
  if (columns >= 0) return qCeil(advance * columns);
  const QString text = ExpandTabs(QString::fromStdString(line.Text));
  return qCeil(QFontMetricsF(line.Bold ? boldFont_ : font()).horizontalAdvance(text));
}

bool TLogWidget::NoWiderThan(const TShownLine& line, int width) const {
  // A tab takes at most eight columns; any other character the font draws at its advance takes at
  // least one byte, and one drawn from another font (two bytes or more) is hardly ever wider than
  // its bytes: most lines of a long log are passed over without looking at their characters.
  const qreal advance = line.Bold ? boldAdvance_ : advance_;
  const auto mostColumns = static_cast<qreal>(line.Text.size()) + (kTabColumns - 1) * static_cast<qreal>(line.Tabs);
  return advance > 0 && advance * mostColumns <= width;
}

} // namespace kestrun
