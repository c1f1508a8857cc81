// A run from the window: the question before it, the log it shows and saves, the busy window during it,
// Exit after it, and the uninstall that puts back what it changed.

#include "patcher/app/window/UMainForm.h"

#include "tests/patcher_app/MainFormTest.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace mainformtest;

// No answers are scripted, so a question that comes up is declined. In the third case N/A rules
// the question out, and the missing FileExists marker alone stops the start, with a warning that
// comes on the click. Each of these attempts still sets Finished, which is why Exit no longer
// asks, although Start may be pressed again.
TEST_F(MainFormTest, AStartThatDoesNotRunSavesNoLogAndKeepsTheStartButton) {
  const struct {
    const char* name;
    const char* ini;
    Strings warnings;
    Strings questions;
  } cases[] = {
      {"question declined", "[Settings]\nFileExists=1\n", {}, {kDefaultQuestion}},
      {"own question declined",
       "[Settings]\nFileExists=1\nConfirmMessage=Install the sword?\n",
       {},
       {"Install the sword?"}},
      {"no FileExists marker",
       "[Settings]\nConfirmMessage=N/A\n",
       {"Unable to load the changes.ini file! Make sure the \"kestrundata\" folder is located in the same folder as "
        "this application."},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteIni(c.ini);
    WriteDescription();
    const auto form = ShownForm();
    form->btnContinue().click();
    EXPECT_EQ(form->warnings, c.warnings);
    EXPECT_EQ(form->questions, c.questions);
    EXPECT_TRUE(form->infos.empty());
    EXPECT_FALSE(LogSaved());
    EXPECT_TRUE(form->btnContinue().isEnabled());
    EXPECT_TRUE(form->btnQuit().isEnabled());
    EXPECT_EQ(form->focusWidget(), &form->btnQuit());
    EXPECT_EQ(Text(form->txtInfo()), kDescriptionText);
    EXPECT_TRUE(form->Finished());

    // Emptied so that the check after the click sees only what Exit itself asks, not the question
    // about the start.
    form->questions.clear();
    form->btnQuit().click();
    EXPECT_TRUE(form->questions.empty()) << "Exit quits without asking once the start action is done";
    EXPECT_EQ(form->endings, 1);
  }
}

TEST_F(MainFormTest, ExitBeforeAnyStartAsksFirst) {
  WriteIni("[Settings]\nFileExists=1\n");
  WriteDescription();
  const auto form = ShownForm();
  // The answers are used up in order: the first click on Exit is told no and the window stays, the
  // second is told yes and ends it.
  form->answers = {false, true};
  form->btnQuit().click();
  EXPECT_EQ(form->endings, 0);
  form->btnQuit().click();
  EXPECT_EQ(form->questions, (Strings{kQuitQuestion, kQuitQuestion}));
  EXPECT_EQ(form->endings, 1);
}

// The comparison with N/A is exact. In small letters the value is taken as the player's question,
// so "n/a" itself is shown and the scripted yes lets that run go on; the first case leaves the
// answer unused.
TEST_F(MainFormTest, OnlyNotApplicableInCapitalsSkipsTheQuestion) {
  const struct {
    const char* confirm;
    Strings questions;
  } cases[] = {{"N/A", {}}, {"n/a", {"n/a"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.confirm);
    WriteIni(std::string("[Settings]\nFileExists=1\nConfirmMessage=") + c.confirm + "\n");
    WriteDescription();
    const auto form = ShownForm();
    form->answers = {true};
    form->btnContinue().click();
    EXPECT_EQ(form->questions, c.questions);
    EXPECT_EQ(form->infos, (Strings{kPatcherFinished}));
    EXPECT_FALSE(form->btnContinue().isEnabled());
  }
}

TEST_F(MainFormTest, ARunWritesTheColouredLogIntoTheWindowAndSavesIt) {
  WriteTalkTableMod("LogLevel=4");
  WriteDescription();
  const auto form = ShownForm();
  form->btnContinue().click();

  EXPECT_TRUE(form->txtInfo().isHidden());
  EXPECT_FALSE(form->txtInfoLog().isHidden());
  EXPECT_EQ(form->txtInfoLog().geometry(), form->txtInfo().geometry()) << "the log takes the description's place";
  const std::vector<ShownLine> lines = RichLines(form->txtInfoLog());
  // Stops the test here if the log is too short, since front() and back() below are undefined on
  // an empty vector.
  ASSERT_GE(lines.size(), 5u);
  EXPECT_NE(lines.front().text.find("Patch operation started"), std::string::npos);
  EXPECT_EQ(lines.back().text, " \u2022 Done. All changes have been applied.");
  EXPECT_EQ(lines.back().colour, QColor(2, 97, 17));
  EXPECT_TRUE(lines.back().bold);
  // The line is searched for by its text, not by position, so other lines may come before or after
  // it without breaking the test.
  const auto appended = std::find_if(lines.begin(), lines.end(), [](const ShownLine& line) {
    return line.text.find("Appending new entry to dialog.tlk, new StrRef is 1") != std::string::npos;
  });
  ASSERT_NE(appended, lines.end());
  EXPECT_EQ(appended->colour, QColor(4, 32, 152));
  EXPECT_FALSE(appended->bold);

  // The saved log is the shown log.
  EXPECT_EQ(SavedRichText(), LogText(form->txtInfoLog()));
  EXPECT_FALSE(tmp.Exists("installlog.txt"));

  // After a run only Exit remains, and it quits without asking.
  EXPECT_EQ(form->infos, (Strings{kPatcherFinished}));
  EXPECT_FALSE(form->btnContinue().isEnabled());
  EXPECT_TRUE(form->btnQuit().isEnabled());
  EXPECT_EQ(form->focusWidget(), &form->btnQuit());
  form->btnQuit().click();
  EXPECT_TRUE(form->questions.empty());
  EXPECT_EQ(form->endings, 1);

  // Showing the description again puts it back in the log's place.
  form->FormShow();
  EXPECT_FALSE(form->txtInfo().isHidden());
  EXPECT_TRUE(form->txtInfoLog().isHidden());
  EXPECT_EQ(Text(form->txtInfo()), kDescriptionText);
}

// With PlaintextLog=1 the log goes to a third view, txtFallback, and to installlog.txt; the rich
// view stays hidden and no installlog.rtf appears. The saved text is the shown text plus one
// closing line break.
TEST_F(MainFormTest, APlainTextLogTakesThePlaceOfTheRichView) {
  WriteTalkTableMod("PlaintextLog=1");
  WriteDescription();
  const auto form = ShownForm();
  form->btnContinue().click();
  EXPECT_TRUE(form->txtInfo().isHidden());
  EXPECT_TRUE(form->txtInfoLog().isHidden());
  EXPECT_FALSE(form->txtFallback().isHidden());
  EXPECT_EQ(Text(form->txtInfo()), kDescriptionText);
  const std::string shown = LogText(form->txtFallback());
  EXPECT_EQ(tmp.Read("installlog.txt"), shown + "\n");
  EXPECT_NE(shown.find(" [Install] \tAppending strings to TLK file "), std::string::npos);
  EXPECT_FALSE(tmp.Exists("installlog.rtf"));
}

// Level 0 wins over the choice of log format: with PlaintextLog at 0 or 1, neither log view is
// shown, neither gets a file, and the finished message still comes.
TEST_F(MainFormTest, LogLevelZeroLogsNothingAndKeepsTheDescriptionInView) {
  for (const char* plain : {"0", "1"}) {
    SCOPED_TRACE(plain);
    // Takes away the backup the first pass may have left, so that both passes start alike.
    std::filesystem::remove_all(tmp.Path() / "backup");
    WriteTalkTableMod(std::string("LogLevel=0\nPlaintextLog=") + plain);
    WriteDescription();
    const auto form = ShownForm();
    form->btnContinue().click();
    EXPECT_EQ(form->infos, (Strings{kPatcherFinished}));
    EXPECT_FALSE(LogSaved());
    EXPECT_FALSE(form->txtInfo().isHidden());
    EXPECT_TRUE(form->txtInfoLog().isHidden());
    EXPECT_TRUE(form->txtFallback().isHidden());
    EXPECT_EQ(Text(form->txtInfo()), kDescriptionText);
    EXPECT_EQ(form->txtFallback().LineCount(), 0);
  }
}

// The click on Start returns only when the run is over, so the busy state has to be checked from
// inside it. The onDialog hook does that while a scripted dialog is up, and the lines after the
// click check that everything is released again.
TEST_F(MainFormTest, DuringARunTheWindowIsBusyAndCannotBeClosed) {
  WriteTalkTableMod("PlaintextLog=1");
  WriteDescription();
  const auto form = ShownForm();
  // Counts the calls of the hook. Had it never been called, its checks would be skipped in silence
  // and the test would pass without proving anything.
  int checks = 0;
  form->onDialog = [&] {
    ++checks;
    EXPECT_TRUE(form->Running());
    EXPECT_FALSE(form->btnContinue().isEnabled());
    EXPECT_FALSE(form->btnQuit().isEnabled());
    // A failed ASSERT leaves only the lambda, not the test; it keeps the next line from reading
    // the shape through a null pointer.
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_FALSE(form->txtFallback().isHidden());
    EXPECT_TRUE(form->txtInfo().isHidden());
    // The log shown so far is complete when a dialog asks something.
    EXPECT_NE(LogText(form->txtFallback()).find("Patch operation started"), std::string::npos);
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    // No other mod can be opened in the middle of a run.
    EXPECT_FALSE(form->menuBar()->isEnabled());
    // Called directly because the disabled menu bar is only one barrier: the handler itself has to
    // refuse during a run as well.
    form->OpenModClick();
  };
  // The picker would return a usable mod folder, so if OpenModClick went ahead, OnOpenMod would be
  // reached and fail the test.
  form->modFolder = tmp.Text();
  form->OnOpenMod = [](const kestrun::TOpenedMod& mod) {
    ADD_FAILURE() << "opened " << mod.ProgramFolder << " during a run";
  };
  form->btnContinue().click();
  EXPECT_EQ(checks, 1);
  EXPECT_TRUE(form->menuBar()->isEnabled());
  EXPECT_FALSE(form->Running());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(form->close());
  EXPECT_TRUE(form->questions.empty()) << "closing by the frame asks nothing";
}

TEST_F(MainFormTest, UninstallPutsBackWhatTheRunChangedAndShowsEachFile) {
  WriteTalkTableMod("InstallerMode=1");
  WriteDescription();
  const std::string before = tmp.Read("game/dialog.tlk");
  const auto form = ShownForm();
  form->btnContinue().click();
  // The run must really have changed the table; otherwise the comparison after the uninstall would
  // hold even if nothing had been put back.
  ASSERT_NE(tmp.Read("game/dialog.tlk"), before);

  form->answers = {true};
  form->actUninstall().trigger();
  EXPECT_EQ(tmp.Read("game/dialog.tlk"), before);
  // back() is read because the list also holds messages from the run before. The one file put back
  // is dialog.tlk, and none is removed because the run added no new file.
  EXPECT_EQ(form->infos.back(), "The mod is uninstalled: 1 files put back, 0 removed.");
  EXPECT_NE(LogText(form->txtInfoLog()).find("Restored dialog.tlk as it was before the mod."), std::string::npos);
  EXPECT_TRUE(form->btnQuit().isEnabled());
}

} // namespace
