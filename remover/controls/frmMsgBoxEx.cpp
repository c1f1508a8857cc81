/*
 * Builds a modal question box from its parameters and reports which button closed it. The
 * constructor makes the text, the icon and the buttons first, then lays them out, since the layout
 * depends on whether an icon exists and how many buttons there are. A click and an access key both
 * end in PressButton, which stores the index and closes the box; closed any other way, the result
 * stays -1. An event filter on the box and on its buttons sees the keys before the widgets do.
 */
#include "remover/controls/frmMsgBoxEx.h"

#include "common/qt/RichTextQt.h"
#include "remover/app/RichPrompt.h"
#include "remover/controls/Create_RTB.h"
#include "remover/controls/ScreenUnits.h"
#include "remover/controls/SystemSounds.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace unweave {

namespace {

// The box's own layout: a 12-pixel margin, the icon left of the text, the buttons centred in one row below;
// the box opens centred over its owner (Qt's placement of a dialog).
constexpr int kMargin = 12;
constexpr int kButtonSpacing = 8;
constexpr int kIconSize = 32;
constexpr int kRequestedWidthExtraPixels = 5;
constexpr int32_t kWrapInsetTwips = 200;
constexpr int kMinimumTextWidth = 40;

QSize AvailableScreenSize() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry().size() : QSize(1024, 768);
}

// Qt's codes for these keys equal the characters' own codes, capitals for letters, which lets
// HandleKey turn a key straight into a character.
bool IsAccessKey(int key) { return (key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9); }

// Shift may be held as well, and the keypad flag is ignored, so that digits typed there count too.
bool IsAltOnly(Qt::KeyboardModifiers modifiers) {
  const Qt::KeyboardModifiers relevant = modifiers & ~Qt::KeypadModifier;
  return relevant == Qt::AltModifier || relevant == (Qt::AltModifier | Qt::ShiftModifier);
}

} // namespace

// A doubled mark is skipped as a pair: "Save && &Exit" gives E. A single "&" at the very end marks
// nothing, as the loop stops before the last character.
QChar AccessCharacter(const QString& caption) {
  for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != QLatin1Char('&')) continue;
    if (caption[i + 1] == QLatin1Char('&')) {
      ++i;
      continue;
    }
    return caption[i + 1].toUpper();
  }
  return {};
}

QPixmap MessageIconPicture(int16_t iIcon) {
  switch (iIcon) {
    case 1:
      return QPixmap(QStringLiteral(":/unweave/msgbox/critical.png"));
    case 2:
      return QPixmap(QStringLiteral(":/unweave/msgbox/question.png"));
    case 3:
      return QPixmap(QStringLiteral(":/unweave/msgbox/exclamation.png"));
    case 4:
      return QPixmap(QStringLiteral(":/unweave/msgbox/information.png"));
    default:
      return {};
  }
}

frmMsgBoxEx::frmMsgBoxEx(const TMsgBoxExParams& params, QWidget* parent) : QDialog(parent), icon_(params.iIcon) {
  setObjectName(QStringLiteral("frmMsgBoxEx"));
  setModal(true);
  setWindowTitle(params.sTitle.empty() ? QGuiApplication::applicationDisplayName() : common::FromCp1252(params.sTitle));
  if (params.bOnTop) setWindowFlag(Qt::WindowStaysOnTopHint, true);

  BuildTextArea(params);
  BuildIcon(params.iIcon);
  BuildButtons(params);

  auto* textRow = new QHBoxLayout;
  textRow->setSpacing(kMargin);
  if (iconLabel_ != nullptr) textRow->addWidget(iconLabel_, 0, Qt::AlignTop);
  textRow->addWidget(textArea_, 0, Qt::AlignTop);
  textRow->addStretch(1);

  auto* buttonRow = new QHBoxLayout;
  buttonRow->setSpacing(kButtonSpacing);
  buttonRow->addStretch(1);
  for (QPushButton* button : buttons_) buttonRow->addWidget(button);
  buttonRow->addStretch(1);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  root->setSpacing(kMargin);
  // The dialog takes exactly the size its contents ask for and the user cannot resize it.
  root->setSizeConstraint(QLayout::SetFixedSize);
  root->addLayout(textRow);
  root->addLayout(buttonRow);

  installEventFilter(this);
  soundPending_ = params.bBeep;
  if (!buttons_.empty()) {
    // A negative number wraps to a huge one here, which does no harm because the sign is tested
    // separately. With three buttons, 1 focuses the second, while -1 or 3 falls back to the first.
    const auto wanted = static_cast<size_t>(params.DefaultButton_MinusOne);
    const bool inRange = params.DefaultButton_MinusOne >= 0 && wanted < buttons_.size();
    buttons_[inRange ? wanted : 0]->setFocus();
  }
}

void frmMsgBoxEx::BuildTextArea(const TMsgBoxExParams& params) {
  textArea_ = new TRichEditView(this, false);
  textArea_->setObjectName(QStringLiteral("txtPrompt"));
  textArea_->setFrameShape(QFrame::NoFrame);
  // The text takes neither focus nor selection, so the keyboard stays with the buttons.
  textArea_->setFocusPolicy(Qt::NoFocus);
  textArea_->setTextInteractionFlags(Qt::NoTextInteraction);
  textArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  textArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  textArea_->viewport()->setAutoFillBackground(false);
  QPalette palette = textArea_->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Button));
  textArea_->setPalette(palette);
  textArea_->document()->setDocumentMargin(0);
  textArea_->LoadRichText(WrapPromptDocument(params.sPrompt, params.lFontSize));

  // The box never grows past the screen: a wider text wraps, a taller one scrolls, and the buttons stay in
  // reach.
  const QSize screen = AvailableScreenSize();
  // Leaves room for the icon and four margins: 944 pixels on a screen 1024 wide. The lower bound
  // also keeps the clamp below valid, which needs its minimum not to exceed its maximum.
  const int widest = std::max(kMinimumTextWidth, screen.width() - 4 * kMargin - kIconSize);
  int areaWidth = 0;
  if (params.lRequestedWidth > 0) {
    // At 15 twips per pixel a requested 3000 gives an area of 200 + 5 = 205 pixels and lines
    // wrapping at 2800 / 15, rounded to 187. lRTBWidth in the other branch is already in pixels.
    areaWidth = TwipsToPixelsX(params.lRequestedWidth) + kRequestedWidthExtraPixels;
    wrapWidth_ = TwipsToPixelsX(static_cast<int64_t>(params.lRequestedWidth) - kWrapInsetTwips);
  } else {
    areaWidth = params.lRTBWidth;
    wrapWidth_ = params.lRTBWidth;
  }
  areaWidth = std::clamp(areaWidth, kMinimumTextWidth, widest);
  // Comes after the area's own clamp so that lines never wrap wider than the area. A request under
  // 200 twips makes the wrap width negative, and it is raised to 1.
  wrapWidth_ = std::clamp(wrapWidth_, 1, areaWidth);
  textArea_->setLineWrapMode(QTextEdit::FixedPixelWidth);
  textArea_->setLineWrapColumnOrWidth(wrapWidth_);
  // The height read next depends on where the lines break, so the document must have its wrap
  // width first.
  textArea_->document()->setTextWidth(wrapWidth_);

  const int textHeight = static_cast<int>(std::ceil(textArea_->document()->size().height()));
  const int tallest = std::max(kIconSize, screen.height() - 160);
  if (textHeight > tallest) textArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  textArea_->setFixedSize(areaWidth, std::clamp(textHeight, 1, tallest));
}

void frmMsgBoxEx::BuildIcon(int16_t iIcon) {
  const QPixmap picture = MessageIconPicture(iIcon);
  // iconLabel_ stays null for a number without a picture, and the constructor then leaves the icon
  // out of the row.
  if (picture.isNull()) return;
  iconLabel_ = new QLabel(this);
  iconLabel_->setObjectName(QStringLiteral("imgIcon"));
  iconLabel_->setPixmap(picture);
  iconLabel_->setFixedSize(kIconSize, kIconSize);
}

void frmMsgBoxEx::BuildButtons(const TMsgBoxExParams& params) {
  const std::vector<std::string> captions = params.ShownButtonTexts();
  const int width = TwipsToPixelsX(params.lngButtonWidth);
  const int height = TwipsToPixelsY(params.lngButtonHeight);
  for (int i = 0; i < static_cast<int>(captions.size()); ++i) {
    const QString caption = common::FromCp1252(captions[static_cast<size_t>(i)]);
    auto* button = new QPushButton(caption, this);
    button->setObjectName(QStringLiteral("cmdButton%1").arg(i));
    // A caption longer than the author's button keeps its whole text.
    const QSize hint = button->sizeHint();
    button->setFixedSize(std::max(width, hint.width()), std::max(height, hint.height()));
    // Key events go to the focused button, so the filter on the box alone would not see them.
    button->installEventFilter(this);
    connect(button, &QPushButton::clicked, this, [this, i] { PressButton(i); });
    // Both lists grow together: a button's position, its caption's position and the result it
    // gives are the same index.
    buttons_.push_back(button);
    captions_.push_back(caption);
  }
}

void frmMsgBoxEx::PressButton(int index) {
  if (index < 0 || static_cast<size_t>(index) >= buttons_.size()) return;
  result_ = index;
  accept();
}

void frmMsgBoxEx::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A window can be shown more than once; clearing the flag first limits the sound to the first
  // time.
  if (soundPending_) {
    soundPending_ = false;
    PlaySystemSound(SoundAliasForIcon(icon_));
  }
}

bool frmMsgBoxEx::eventFilter(QObject* watched, QEvent* event) {
  if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) && HandleKey(event)) {
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// The box handles Alt + access key itself, before any shortcut: the first button whose caption marks that
// character is pressed at once.
bool frmMsgBoxEx::HandleKey(QEvent* event) {
  auto* key = static_cast<QKeyEvent*>(event);
  if (IsAltOnly(key->modifiers()) && IsAccessKey(key->key())) {
    const QChar wanted(key->key());
    for (size_t i = 0; i < captions_.size(); ++i) {
      if (AccessCharacter(captions_[i]) != wanted) continue;
      // Qt sends this event before it looks for a shortcut. Accepting it makes the key arrive as
      // an ordinary key press, and that second event presses the button.
      if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
      } else {
        PressButton(static_cast<int>(i));
      }
      return true;
    }
    // Alt with a character that no caption marks is left to Qt's normal handling.
    return false;
  }
  // Arrow keys count only without modifiers; the keypad flag is masked out because the keypad's
  // arrows carry it.
  if (event->type() != QEvent::KeyPress || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  switch (key->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
      MoveFocus(-1);
      return true;
    case Qt::Key_Right:
    case Qt::Key_Down:
      MoveFocus(1);
      return true;
    default:
      return false;
  }
}

void frmMsgBoxEx::MoveFocus(int step) {
  if (buttons_.empty()) return;
  const auto count = static_cast<int>(buttons_.size());
  int current = 0;
  for (int i = 0; i < count; ++i) {
    if (buttons_[static_cast<size_t>(i)]->hasFocus()) current = i;
  }
  // Adding the count keeps the number from going negative: with three buttons, a step of -1 from
  // button 0 gives (0 - 1 + 3) % 3 = 2. When no button has the focus, the step starts from button
  // 0.
  buttons_[static_cast<size_t>((current + step + count) % count)]->setFocus(Qt::TabFocusReason);
}

int32_t MsgBoxEx(const TMsgBoxExParams& params, QWidget* parent) {
  frmMsgBoxEx box(params, parent);
  box.exec();
  return box.Result();
}

} // namespace unweave
