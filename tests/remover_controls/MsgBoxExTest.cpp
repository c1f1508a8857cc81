/*
 * Builds a message box from a parameter struct and checks what the user sees and gets back:
 * wrapped rich text, measured widths, icons and sounds, buttons, and the answer number. Most tests
 * start from one shared two-button parameter set and change the fields they care about. Keyboard
 * tests first make the window active, then send keys to whichever widget holds focus, and read the
 * result once the box has hidden itself. The last test goes through the blocking call, so its
 * answer is queued beforehand.
 */
#include "remover/controls/frmMsgBoxEx.h"

#include "remover/app/RemoverUi.h"
#include "remover/app/RichPrompt.h"
#include "remover/controls/Create_RTB.h"
#include "remover/controls/ScreenUnits.h"
#include "remover/controls/SystemSounds.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using unweave::frmMsgBoxEx;
using unweave::TMsgBoxExParams;

// Button numbers count from zero, so the default of 1 is "&No"; the keyboard and modal tests rely
// on that when they expect 1 for a bare Space. The beep flag is left unset, which the sound test
// uses for its silent case.
TMsgBoxExParams YesNo(std::string prompt = "Do you wish to continue?") {
  return {.sPrompt = std::move(prompt),
          .sTitle = "Confirm Remove Mod",
          .iIcon = 2,
          .iButtons = 2,
          .bOnTop = true,
          .sButtonText1 = "&Yes",
          .sButtonText2 = "&No",
          .DefaultButton_MinusOne = 1,
          .lngButtonWidth = 1000,
          .lRTBWidth = 300};
}

// The box shown and active, as the user meets it.
void ShowActive(frmMsgBoxEx& box) {
  box.show();
  box.activateWindow();
  // ASSERT needs a function returning void, and a failure leaves only this helper, not the test
  // that called it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
}

void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // The focused widget is looked up again for each key, because an arrow key moves the focus and
  // the next key has to land on the newly focused button.
  QWidget* target = QApplication::focusWidget();
  ASSERT_NE(target, nullptr);
  QTest::keyClick(target, key, modifiers);
}

// A measuring UI for AutoDetermineWidth: the view's own font measurement, nothing else.
class TMeasuringUi : public unweave::TRemoverUi {
public:
  int32_t MsgBoxEx(const TMsgBoxExParams&) override { return -1; }
  void StandardMessageBox(const std::string&, const std::string&, unweave::TMessageIcon) override {}
  std::string PickFolder(const std::string&, const std::string&) override { return {}; }
  unweave::TOpenDialogResult CommonDialogShowOpen(const std::string&, const std::string&, const std::string&) override {
    return {};
  }
  int32_t ShellExecuteFile(const std::string&) override { return 42; }
  int32_t MeasureTextWidth(const std::string& text, const std::string& font, double size, bool bold) override {
    return unweave::MeasureTextWidth(text, font, size, bold);
  }
  void ProcessPendingEvents() override {}
};

// Counts laid-out lines within one paragraph, so 1 means the paragraph did not wrap.
int LinesOf(const QTextBlock& block) { return block.layout()->lineCount(); }

TEST(MsgBoxEx, FragmentIsWrappedAtTheBoxSizeInTheAuthorsColours) {
  TMsgBoxExParams params = YesNo("\\cf10 Missing\\par\r\nnext");
  params.lFontSize = 12;
  // RTF gives font sizes in half-points, so 12 points is written as \fs24.
  EXPECT_NE(unweave::WrapPromptDocument(params.sPrompt, 12).find("\\fs24 \\cf10 Missing"), std::string::npos);

  frmMsgBoxEx box(params);
  const QTextDocument& document = *box.TextArea()->document();
  // The line end right after \par adds no paragraph of its own; otherwise there would be three
  // blocks here.
  ASSERT_EQ(document.blockCount(), 2);
  const QTextBlock first = document.firstBlock();
  EXPECT_EQ(first.text(), "Missing");
  const QTextCharFormat format = first.begin().fragment().charFormat();
  // The fragment carries no colour table, so colour 10 can only turn red through the table that
  // the wrapping adds.
  EXPECT_EQ(format.foreground().color(), QColor(255, 0, 0));
  EXPECT_DOUBLE_EQ(format.fontPointSize(), 12.0);
  EXPECT_EQ(first.next().text(), "next");
}

TEST(MsgBoxEx, CompleteDocumentIsShownUnchanged) {
  // A prompt that already opens with an RTF header keeps its own table and sizes: colour 1 is its
  // blue, and \fs40 is 20 points.
  frmMsgBoxEx box(YesNo("{\\rtf1\\ansi{\\colortbl ;\\red0\\green0\\blue255;}\\cf1\\fs40 Big blue\\par}"));
  const QTextFragment fragment = box.TextArea()->document()->firstBlock().begin().fragment();
  EXPECT_EQ(fragment.text(), "Big blue");
  EXPECT_DOUBLE_EQ(fragment.charFormat().fontPointSize(), 20.0);
  EXPECT_EQ(fragment.charFormat().foreground().color(), QColor(0, 0, 255));
}

// What AutoDetermineWidth measures is what the box shows: every line of the prompt fits the measured width
// without wrapping, and lines separated by a bare line end are shown as separate lines.
TEST(MsgBoxEx, MeasuredWidthFitsEveryLineAsShown) {
  struct TCase {
    std::string Prompt;
    int Lines;
  };
  // The first case breaks at a bare line end. In the second, two \par marks give three lines and
  // the line end after the last mark adds none. The third changes style and has a double space but
  // stays on one line.
  const std::vector<TCase> cases = {
      {"first line without a paragraph mark\r\nsecond line", 2},
      {"\\b A bold line that is the longest of all\\b0\\par \\fs36 big\\fs24\\par \r\nshort", 3},
      {"one \\i single\\i0  line", 1},
  };
  TMeasuringUi ui;
  for (const TCase& test : cases) {
    std::string prompt = test.Prompt;
    // The box is given no font fields, so the size and font named here have to match its defaults
    // for the measured width to apply to what it shows.
    const int32_t width = unweave::AutoDetermineWidth(prompt, 12, "Times New Roman", ui);
    TMsgBoxExParams params = YesNo(prompt);
    params.lRTBWidth = width;
    // With -1 no width is requested and lRTBWidth decides the area, which is how the measured
    // width reaches the box.
    params.lRequestedWidth = -1;
    frmMsgBoxEx box(params);
    EXPECT_EQ(box.TextArea()->width(), width) << test.Prompt;
    const QTextDocument& document = *box.TextArea()->document();
    ASSERT_EQ(document.blockCount(), test.Lines) << test.Prompt;
    for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
      EXPECT_EQ(LinesOf(block), 1) << test.Prompt << ": \"" << block.text().toStdString() << "\" wraps";
    }
  }
}

TEST(MsgBoxEx, RequestedWidthSetsTheAreaAndTheWrap) {
  // The spaces offer places to wrap, and the two long runs make the line far wider than the area.
  TMsgBoxExParams params = YesNo(std::string(40, 'x') + " " + std::string(60, 'w') + " " + "tail of a long line");
  params.lRequestedWidth = 7500;
  params.lRTBWidth = 2000; // ignored when a width is requested
  frmMsgBoxEx box(params);
  // At 96 dpi a pixel is 15 twips, so 7500 twips are 500 pixels and the area is 505 wide. The text
  // wraps earlier, at 200 twips less than the requested width.
  EXPECT_EQ(box.TextArea()->width(), unweave::TwipsToPixelsX(7500) + 5);
  EXPECT_EQ(box.WrapWidth(), unweave::TwipsToPixelsX(7300));
  const QTextDocument& document = *box.TextArea()->document();
  EXPECT_GT(LinesOf(document.firstBlock()), 1);
  // The ideal width is what the laid-out text really takes up, so a long run without spaces that
  // stuck out past the wrap would be caught here.
  EXPECT_LE(document.idealWidth(), box.WrapWidth());
}

TEST(MsgBoxEx, AreaIsTallEnoughForTheWholeText) {
  std::string prompt;
  for (int i = 0; i < 12; ++i) prompt += "line " + std::to_string(i) + "\\par ";
  frmMsgBoxEx box(YesNo(prompt));
  // A scroll bar in a hidden window is never visible, so without showing the box the last check
  // would pass whatever the height.
  ShowActive(box);
  EXPECT_GE(box.TextArea()->viewport()->height(), box.TextArea()->document()->size().height());
  EXPECT_FALSE(box.TextArea()->verticalScrollBar()->isVisible());
}

TEST(MsgBoxEx, IconsAndTheirSounds) {
  struct TCase {
    int16_t Icon;
    bool Picture;
    const char* Sound;
  };
  // Only 1 to 4 have a picture; 0 and 5, on either side of that range, fall back to no picture and
  // the default sound. Icons 2 and 4 share one sound.
  const std::vector<TCase> cases = {{0, false, ".Default"},  {1, true, "SystemAsterisk"},
                                    {2, true, "SystemHand"}, {3, true, "SystemExclamation"},
                                    {4, true, "SystemHand"}, {5, false, ".Default"}};
  std::vector<std::string> played;
  // Sound names are recorded instead of played, and the player that was replaced is kept so it can
  // be put back at the end.
  const unweave::TSoundPlayer previous =
      unweave::SetSoundPlayer([&played](std::string_view alias) { played.emplace_back(alias); });
  for (const TCase& test : cases) {
    played.clear();
    TMsgBoxExParams params = YesNo();
    params.iIcon = test.Icon;
    params.bBeep = true;
    frmMsgBoxEx box(params);
    EXPECT_TRUE(played.empty()) << "the sound plays when the box is shown";
    box.show();
    // Comparing the whole list also catches a sound played twice.
    EXPECT_EQ(played, std::vector<std::string>{test.Sound}) << test.Icon;
    // Stops here on a mismatch, since the next check dereferences the label.
    ASSERT_EQ(box.IconLabel() != nullptr, test.Picture) << test.Icon;
    if (test.Picture) {
      EXPECT_EQ(box.IconLabel()->pixmap().size(), QSize(32, 32)) << test.Icon;
    }
  }
  played.clear();
  frmMsgBoxEx quiet(YesNo());
  quiet.show();
  EXPECT_TRUE(played.empty()) << "no sound without bBeep";
  unweave::SetSoundPlayer(previous);
}

TEST(MsgBoxEx, ButtonsTitleAndPlacement) {
  // The button count decides how many captions are used, so the fourth is dropped. The second
  // caption is made long to force a button wider than the requested 1300 twips, and the empty
  // title brings out the default one.
  frmMsgBoxEx box({.sPrompt = "Do you wish to continue?",
                   .sTitle = "",
                   .iIcon = 2,
                   .iButtons = 3,
                   .bOnTop = true,
                   .sButtonText1 = "Velmor &1",
                   .sButtonText2 = "Velmor &2 Orrin, the much longer caption",
                   .sButtonText3 = "&Abort",
                   .sButtonText4 = "unused",
                   .DefaultButton_MinusOne = 1,
                   .lngButtonWidth = 1300,
                   .lngButtonHeight = 380,
                   .lRTBWidth = 300});
  ShowActive(box);
  ASSERT_EQ(box.Buttons().size(), 3u);
  EXPECT_EQ(box.Buttons()[2]->text(), "&Abort");
  for (QPushButton* button : box.Buttons()) {
    EXPECT_GE(button->width(), unweave::TwipsToPixelsX(1300));
    EXPECT_GE(button->height(), unweave::TwipsToPixelsY(380));
    EXPECT_GE(button->width(), button->sizeHint().width()) << "caption is never clipped";
    EXPECT_GT(button->y(), box.TextArea()->geometry().bottom()) << "buttons sit below the text";
  }
  EXPECT_EQ(box.windowTitle(), "Unweave");
  EXPECT_TRUE(box.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(box.isModal());
}

TEST(MsgBoxEx, KeyboardAnswers) {
  struct TCase {
    const char* Name;
    std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> Keys;
    int32_t Result;
  };
  // Focus starts on button 1 of 0 and 1. Left and Up step back to 0, Right wraps from 1 to 0, and
  // Down twice goes 1, 0, 1. Alt with a letter answers at once, with no Space needed.
  const std::vector<TCase> cases = {
      {"Space on the default button", {{Qt::Key_Space, Qt::NoModifier}}, 1},
      {"Alt+N", {{Qt::Key_N, Qt::AltModifier}}, 1},
      {"Alt+Y", {{Qt::Key_Y, Qt::AltModifier}}, 0},
      {"Left then Space", {{Qt::Key_Left, Qt::NoModifier}, {Qt::Key_Space, Qt::NoModifier}}, 0},
      {"Up then Space", {{Qt::Key_Up, Qt::NoModifier}, {Qt::Key_Space, Qt::NoModifier}}, 0},
      {"Right wraps round", {{Qt::Key_Right, Qt::NoModifier}, {Qt::Key_Space, Qt::NoModifier}}, 0},
      {"Down twice", {{Qt::Key_Down, Qt::NoModifier}, {Qt::Key_Down, Qt::NoModifier}, {Qt::Key_Space, {}}}, 1},
      {"Escape closes", {{Qt::Key_Escape, Qt::NoModifier}}, -1},
  };
  for (const TCase& test : cases) {
    frmMsgBoxEx box(YesNo());
    ShowActive(box);
    EXPECT_EQ(QApplication::focusWidget(), box.Buttons()[1]) << test.Name;
    for (const auto& [key, modifiers] : test.Keys) PressKey(key, modifiers);
    // The box lives on the stack, so its result can still be read after an answer has closed it.
    EXPECT_EQ(box.Result(), test.Result) << test.Name;
    EXPECT_FALSE(box.isVisible()) << test.Name;
  }
}

TEST(MsgBoxEx, AltPressesTheFirstButtonWithThatAccessCharacter) {
  // The first and fourth captions both claim Q, one in lower case and one in upper case; Alt+Q has
  // to give 0, the earlier button.
  const TMsgBoxExParams params = {.sPrompt = "Do you wish to continue?",
                                  .sTitle = "Confirm Remove Mod",
                                  .iIcon = 2,
                                  .iButtons = 4,
                                  .bOnTop = true,
                                  .sButtonText1 = "Save && &quit",
                                  .sButtonText2 = "&Cancel",
                                  .sButtonText3 = "Velmor &2",
                                  .sButtonText4 = "&Quiet",
                                  .DefaultButton_MinusOne = 1,
                                  .lngButtonWidth = 1000,
                                  .lRTBWidth = 300};
  for (const auto& [key, expected] :
       std::vector<std::pair<Qt::Key, int32_t>>{{Qt::Key_Q, 0}, {Qt::Key_C, 1}, {Qt::Key_2, 2}}) {
    // An answer closes the box, so each key gets a new one.
    frmMsgBoxEx box(params);
    ShowActive(box);
    PressKey(key, Qt::AltModifier);
    EXPECT_EQ(box.Result(), expected) << key;
  }
  frmMsgBoxEx box(params);
  ShowActive(box);
  PressKey(Qt::Key_S, Qt::AltModifier); // "&&" is a shown "&", not an access mark
  // No caption marks Z, so the box stays open and still holds -1, the value for no answer.
  PressKey(Qt::Key_Z, Qt::AltModifier);
  EXPECT_TRUE(box.isVisible());
  EXPECT_EQ(box.Result(), -1);
}

TEST(MsgBoxEx, ModalCallReturnsThePressedButtonOrMinusOneWhenClosed) {
  auto answerWith = [](std::function<void(QWidget*)> act) {
    // The modal call blocks, so the action is queued first and runs from the event loop that call
    // starts. It is captured by copy because this helper has returned by then.
    QTimer::singleShot(0, [act] {
      QWidget* box = QApplication::activeModalWidget();
      ASSERT_NE(box, nullptr);
      ASSERT_TRUE(QTest::qWaitForWindowActive(box));
      act(box);
    });
  };
  answerWith([](QWidget* box) { QTest::keyClick(box->focusWidget(), Qt::Key_Space); });
  EXPECT_EQ(unweave::MsgBoxEx(YesNo()), 1);
  answerWith([](QWidget* box) { box->close(); });
  EXPECT_EQ(unweave::MsgBoxEx(YesNo()), -1);
}

} // namespace
