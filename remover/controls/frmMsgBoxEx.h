#pragma once

// The rich message box that asks every question of a removal: a rich-text prompt, an optional icon, one to
// four buttons with any captions, a measured or requested width and an optional sound.

#include "remover/app/MsgBoxExParams.h"

#include <QDialog>

#include <cstdint>
#include <vector>

class QEvent;
class QLabel;
class QPushButton;
class QShowEvent;

namespace unweave {

class TRichEditView;

class frmMsgBoxEx : public QDialog {
public:
  // Builds the box. Show it modally with exec() (or MsgBoxEx); Result() is then the pressed button's index,
  // or -1 when the box was closed without a button.
  explicit frmMsgBoxEx(const TMsgBoxExParams& params, QWidget* parent = nullptr);

  int32_t Result() const { return result_; }

  TRichEditView* TextArea() const { return textArea_; }
  // The icon's picture, or nullptr when the box shows none.
  QLabel* IconLabel() const { return iconLabel_; }
  const std::vector<QPushButton*>& Buttons() const { return buttons_; }
  // Width in pixels at which the prompt's lines wrap.
  int WrapWidth() const { return wrapWidth_; }

  // Presses the button: the result becomes its index and the box closes.
  void PressButton(int index);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void BuildTextArea(const TMsgBoxExParams& params);
  void BuildIcon(int16_t iIcon);
  void BuildButtons(const TMsgBoxExParams& params);
  bool HandleKey(QEvent* event);
  void MoveFocus(int step);

  TRichEditView* textArea_ = nullptr;
  QLabel* iconLabel_ = nullptr;
  std::vector<QPushButton*> buttons_;
  std::vector<QString> captions_;
  int32_t result_ = -1;
  int wrapWidth_ = 0;
  bool soundPending_ = false;
  int16_t icon_ = 0;
};

// Shows the box modally (over `parent` when given) and returns the pressed button's index, or -1 when the
// box was closed without a button.
int32_t MsgBoxEx(const TMsgBoxExParams& params, QWidget* parent = nullptr);

// The picture of a message-box icon (1 critical, 2 question, 3 exclamation, 4 information), 32 x 32 pixels;
// a null pixmap for any other number.
QPixmap MessageIconPicture(int16_t iIcon);

// The access character of a caption: the character after the first single "&" ("&&" shows one "&"),
// upper-cased; a null character when the caption has none.
QChar AccessCharacter(const QString& caption);

} // namespace unweave
