/*
 * Runs the real Qt dialogs and checks their captions, buttons, filters and results, first through
 * the qtdialogs functions and then through the main window. A modal call blocks the test, so the
 * answer has to be arranged before the call: AnswerNextDialog starts a timer that fires inside the
 * dialog's own event loop, inspects the dialog and closes it. AnswerBox builds on it for message
 * boxes and copies what it saw into a SeenBox, which the test reads once the call has returned.
 */
#include "patcher/app/window/QtDialogs.h"

#include "patcher/app/window/UMainForm.h"
#include "tests/support/TempFolder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using kestrun::qtdialogs::TBoxKind;

// Answers the next modal dialog once it is up: `answer` looks at it and closes it.
void AnswerNextDialog(std::function<void(QWidget&)> answer) {
  // The timer has to outlive this function, which returns before the dialog opens, so the
  // application owns it.
  auto* poll = new QTimer(qApp);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, answer = std::move(answer)] {
    QWidget* dialog = QApplication::activeModalWidget();
    // Nothing to answer yet: the timer keeps running and looks again at the next tick.
    if (dialog == nullptr || !dialog->isVisible()) return;
    // Stopped before the answer runs, so that events handled while the dialog closes cannot answer
    // a second time. Deletion is left to the event loop because this code runs inside the timer's
    // own signal.
    poll->stop();
    poll->deleteLater();
    answer(*dialog);
  });
  poll->start(5);
}

struct SeenBox {
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;
  bool centred = false;
};

// Records the box and presses the button with `press` as its caption (Esc when empty).
void AnswerBox(SeenBox& seen, const QString& press) {
  // `seen` is held by reference and must live until the dialog is closed; `press` is copied.
  AnswerNextDialog([&seen, press](QWidget& widget) {
    // The cast to a reference throws if the modal widget is some other kind of dialog.
    auto& box = dynamic_cast<QMessageBox&>(widget);
    seen.title = box.windowTitle();
    seen.text = box.text();
    seen.icon = box.icon();
    for (QAbstractButton* button : box.buttons()) seen.buttons << button->text();
    const QRect screen = box.screen()->availableGeometry();
    // Leaves room for rounding of the two centres: one pixel off in both directions sums to 2 and
    // passes, two and one sum to 3 and fail.
    seen.centred = (box.frameGeometry().center() - screen.center()).manhattanLength() <= 2;
    if (press.isEmpty()) {
      QTest::keyClick(&box, Qt::Key_Escape);
      return;
    }
    // The caption must match with its ampersand, as in "&Yes"; a caption that no button has would
    // leave the box open and the test waiting.
    for (QAbstractButton* button : box.buttons()) {
      if (button->text() == press) button->click();
    }
  });
}

TEST(QtDialogs, MessageBoxesHaveTheirTitlesIconsAndButtons) {
  // Only "&Yes" gives true. Esc on a question counts as No, and boxes with a single OK give false.
  const struct {
    TBoxKind kind;
    const char* press; // "": Esc
    const char* title;
    QMessageBox::Icon icon;
    QStringList buttons;
    bool result;
  } cases[] = {
      {TBoxKind::Warning, "OK", "Warning", QMessageBox::Warning, {"OK"}, false},
      {TBoxKind::Information, "OK", "Information", QMessageBox::Information, {"OK"}, false},
      {TBoxKind::Confirm, "&Yes", "Confirm", QMessageBox::Question, {"&Yes", "&No"}, true},
      {TBoxKind::Confirm, "&No", "Confirm", QMessageBox::Question, {"&Yes", "&No"}, false},
      {TBoxKind::Confirm, "", "Confirm", QMessageBox::Question, {"&Yes", "&No"}, false},
      {TBoxKind::Failure, "OK", "Kestrun", QMessageBox::Critical, {"OK"}, false},
      {TBoxKind::About, "OK", "About Kestrun", QMessageBox::Information, {"OK"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title + std::string(" ") + c.press);
    SeenBox seen;
    AnswerBox(seen, c.press);
    // The text carries a tag, quotes and a line break to show that it reaches the box unaltered.
    const bool result = kestrun::qtdialogs::ExecMessageBox(c.kind, "First line <b>\nsecond \"line\"", nullptr);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(seen.title, c.title);
    EXPECT_EQ(seen.text, "First line <b>\nsecond \"line\"");
    EXPECT_EQ(seen.icon, c.icon);
    EXPECT_EQ(seen.buttons, c.buttons);
    EXPECT_TRUE(seen.centred);
  }
}

TEST(QtDialogs, TheEnginesFiltersBecomeQtFilters) {
  const struct {
    const char* engine;
    const char* qt;
  } cases[] = {
      {"TLK file|*.tlk", "TLK file (*.tlk)"},
      {"2DA file|*.2da", "2DA file (*.2da)"},
      {"Item (*.uti)|*.uti", "Item (*.uti)"},
      {"All files (*.*)|*.are", "All files (*.*) (*.are)"},
      {"NCS File (*.ncs)|*.ncs", "NCS File (*.ncs)"},
      {"Scripts|*.ncs;*.nss|Everything|*", "Scripts (*.ncs *.nss);;Everything (*)"},
  };
  // Captions and patterns alternate between bars. A caption already ending in its own pattern is
  // kept, so "Item (*.uti)|*.uti" does not show it twice, while "All files (*.*)|*.are" names
  // another pattern and gets "(*.are)" added. Semicolons between patterns become spaces, and pairs
  // are joined with ";;".
  for (const auto& c : cases) EXPECT_EQ(kestrun::qtdialogs::QtFileFilter(c.engine), c.qt) << c.engine;
}

TEST(QtDialogs, TheOpenFileDialogAsksForTheNamedFile) {
  testsupport::TempFolder tmp;
  // The file has to exist, since the dialog is set to accept existing files only.
  const std::string path = tmp.Write("game/override/sword.uti", "GFF").string();
  const kestrun::TOpenFileRequest request{path, "uti", "Item (*.uti)|*.uti", "Please select your sword.uti file."};

  QFileDialog configured;
  kestrun::qtdialogs::ConfigureOpenFileDialog(configured, request);
  EXPECT_EQ(configured.windowTitle(), "Please select your sword.uti file.");
  EXPECT_EQ(configured.nameFilters(), QStringList{"Item (*.uti)"});
  EXPECT_EQ(configured.defaultSuffix(), "uti");
  EXPECT_EQ(configured.fileMode(), QFileDialog::ExistingFile);

  // The dialog is accepted untouched, so getting the path back shows that the request's file was
  // already selected.
  AnswerNextDialog([](QWidget& dialog) { dynamic_cast<QDialog&>(dialog).accept(); });
  EXPECT_EQ(kestrun::qtdialogs::ExecOpenFileDialog(request, nullptr), path);
  // Cancelling gives no value here, whereas the folder picker below reports it as an empty string.
  AnswerNextDialog([](QWidget& dialog) { dynamic_cast<QFileDialog&>(dialog).reject(); });
  EXPECT_EQ(kestrun::qtdialogs::ExecOpenFileDialog(request, nullptr), std::nullopt);
}

TEST(QtDialogs, TheFolderPickerGivesTheChosenFolderOrNothing) {
  testsupport::TempFolder tmp;
  const std::filesystem::path game = tmp.MakeFolder("My Game");
  AnswerNextDialog([&](QWidget& widget) {
    auto& dialog = dynamic_cast<QFileDialog&>(widget);
    EXPECT_EQ(dialog.windowTitle(), "Please select the folder where your game is installed.");
    // With no start folder given, the answer first moves to the parent folder and then selects the
    // game folder in it.
    dialog.setDirectory(QString::fromStdString(tmp.Text()));
    dialog.selectFile(QString::fromStdString(game.string()));
    static_cast<QDialog&>(dialog).accept(); // QFileDialog's own accept, reached through the public one
  });
  EXPECT_EQ(kestrun::qtdialogs::BrowseForFolder("Please select the folder where your game is installed.", "", nullptr),
            game.string());
  AnswerNextDialog([](QWidget& dialog) { dynamic_cast<QFileDialog&>(dialog).reject(); });
  EXPECT_EQ(kestrun::qtdialogs::BrowseForFolder("Pick", "", nullptr), "");
  // A folder found without asking is where the picker opens: accepting it as it stands chooses it.
  AnswerNextDialog([&](QWidget& widget) {
    auto& dialog = dynamic_cast<QFileDialog&>(widget);
    EXPECT_EQ(dialog.directory().absolutePath().toStdString(), game.string());
    static_cast<QDialog&>(dialog).accept();
  });
  EXPECT_EQ(kestrun::qtdialogs::BrowseForFolder("Pick", game.string(), nullptr), game.string());
}

TEST(QtDialogs, TheWindowWarnsAndAsksThroughRealBoxes) {
  testsupport::TempFolder tmp;
  tmp.Write("kestrundata/info.rtf", "{\\rtf1 About\\par}");
  // The description exists and the instruction file does not, so a single warning is expected and
  // one prepared answer is enough.
  kestrun::TMainForm form(kestrun::TOpenedMod{.ProgramFolder = tmp.Text(), .Names = {}, .DataFolder = {}});
  SeenBox warning;
  AnswerBox(warning, "OK");
  // The warning opens during show(), which does not return until the prepared answer has pressed
  // OK.
  form.show();
  EXPECT_EQ(warning.title, "Warning");
  EXPECT_EQ(warning.text, "WARNING! Cannot locate the INI file \"changes.ini\" with work instructions!");
  EXPECT_FALSE(form.btnContinue().isEnabled());

  SeenBox question;
  AnswerBox(question, "&No");
  form.btnQuit().click();
  EXPECT_EQ(question.title, "Confirm");
  EXPECT_EQ(question.text, "Are you sure you wish to quit?");
  // Answering No must leave the window open.
  EXPECT_TRUE(form.isVisible());
}

} // namespace
