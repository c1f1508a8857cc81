/*
 * Drives the remover's Qt interface through real modal windows and checks what they show and
 * return. A modal call blocks until its window closes, so the dialog tests first queue an action
 * with OnNextModal and then make the call; the action runs inside the dialog's own event loop,
 * checks the window and closes it. The other tests open no window: one replaces the URL opener to
 * see which documents reach the desktop, one checks unit and file filter conversions.
 */
#include "remover/app/window/QtRemoverUi.h"

#include "remover/controls/ScreenUnits.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using unweave::TQtRemoverUi;
using QtRemoverUi = testsupport::TempFolderTest;

// Runs `act` on the next modal window once it is active.
void OnNextModal(std::function<void(QWidget*)> act) {
  // A zero timer fires once an event loop runs, here the dialog's own, so this must be called
  // before the blocking call. The action is moved into the lambda because this function returns
  // before it runs.
  QTimer::singleShot(0, [act = std::move(act)] {
    QWidget* box = QApplication::activeModalWidget();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(box));
    act(box);
  });
}

TEST_F(QtRemoverUi, RichBoxAnswersThroughTheInterface) {
  TQtRemoverUi ui(QString::fromStdString((tmp.Path() / "lock").string()));
  OnNextModal([](QWidget* box) {
    EXPECT_EQ(box->windowTitle(), QString::fromUtf8("Confirm d\xc3\xa9j\xc3\xa0 vu")) << "titles are code page 1252";
    // Alt+N is the access key of "&No", the second button, so the box returns the zero-based index
    // 1.
    QTest::keyClick(box->focusWidget(), Qt::Key_N, Qt::AltModifier);
  });
  EXPECT_EQ(ui.MsgBoxEx({.sPrompt = "Remove?",
                         .sTitle = "Confirm d\xe9j\xe0 vu",
                         .iIcon = 2,
                         .iButtons = 2,
                         .sButtonText1 = "&Yes",
                         .sButtonText2 = "&No",
                         .lngButtonWidth = 1000,
                         .lRTBWidth = 200}),
            1);
}

TEST_F(QtRemoverUi, StandardBoxShowsTitleTextAndIcon) {
  TQtRemoverUi ui(QString::fromStdString((tmp.Path() / "lock").string()));
  for (const auto& [icon, expected] : std::vector<std::pair<unweave::TMessageIcon, QMessageBox::Icon>>{
           {unweave::TMessageIcon::Exclamation, QMessageBox::Warning},
           {unweave::TMessageIcon::Information, QMessageBox::Information},
           {unweave::TMessageIcon::Critical, QMessageBox::Critical}}) {
    // Queued anew in each round, since one queued action serves one window.
    OnNextModal([expected](QWidget* widget) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->windowTitle(), "Aborting");
      EXPECT_EQ(box->text(), "The uninstall_data.ini file was not found.\r\nCannot continue without it.");
      EXPECT_EQ(box->icon(), expected);
      EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
      box->accept();
    });
    ui.StandardMessageBox("Aborting", "The uninstall_data.ini file was not found.\r\nCannot continue without it.",
                          icon);
  }
}

TEST_F(QtRemoverUi, OpeningDocumentsGivesTheCodesTheCoreReports) {
  TQtRemoverUi ui(QString::fromStdString((tmp.Path() / "lock").string()));
  const auto document = tmp.Write("uninstall/removal_results.rtf", "{\\rtf1 x}");
  std::vector<QUrl> asked;
  bool opens = true;
  // Takes the place of the desktop's opener. It reads `opens` by reference, so changing the
  // variable later changes the next result.
  ui.UrlOpener = [&](const QUrl& url) {
    asked.push_back(url);
    return opens;
  };
  EXPECT_EQ(ui.ShellExecuteFile(document.string()), TQtRemoverUi::kOpened);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], QUrl::fromLocalFile(QString::fromStdString(document.string())));
  opens = false;
  EXPECT_EQ(ui.ShellExecuteFile(document.string()), TQtRemoverUi::kNoAssociation);
  EXPECT_EQ(ui.ShellExecuteFile((tmp.Path() / "missing.rtf").string()), TQtRemoverUi::kFileNotFound);
  EXPECT_EQ(asked.size(), 2u) << "a missing file is not handed to the desktop";
  // Codes above 32 mean success, as with the Windows ShellExecute call.
  EXPECT_GT(TQtRemoverUi::kOpened, 32);
  EXPECT_LE(TQtRemoverUi::kNoAssociation, 32);
}

TEST_F(QtRemoverUi, ScreenUnitsAndFilters) {
  TQtRemoverUi ui(QString::fromStdString((tmp.Path() / "lock").string()));
  EXPECT_EQ(ui.TwipsPerPixelX(), unweave::ScreenTwipsPerPixelX());
  EXPECT_EQ(unweave::TwipsToPixelsX(15 * ui.TwipsPerPixelX()), 15);
  EXPECT_EQ(unweave::QtFileFilter("2da Files (*.2da)|*.2da"), "2da Files (*.2da)");
  // Descriptions and patterns alternate in the input; semicolons between patterns become spaces
  // and ";;" joins the pairs. A description that already ends in its pattern, as above, does not
  // get it twice.
  EXPECT_EQ(unweave::QtFileFilter("Tables|*.2da;*.txt|All|*.*"), "Tables (*.2da *.txt);;All (*.*)");
}

} // namespace
