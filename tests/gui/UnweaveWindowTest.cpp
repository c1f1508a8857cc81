#include "remover/app/window/frmMAIN.h"

#include "remover/app/Common.h"
#include "common/FolderLocks.h"
#include "common/WineRegistry.h"
#include "remover/app/window/QtRemoverUi.h"
#include "remover/controls/Create_RTB.h"
#include "tests/support/TempFolder.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLockFile>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using unweave::frmMAIN;
using unweave::TQtRemoverUi;

// The window's own UI with every modal dialog answered from a script and recorded.
class TAnsweringUi : public TQtRemoverUi {
public:
  // The base class still gets a real lock path, so the check for a second instance works as in the
  // program; links are recorded instead of opened.
  explicit TAnsweringUi(const fs::path& lock) : TQtRemoverUi(QString::fromStdString(lock.string())) {
    UrlOpener = [this](const QUrl& url) {
      OpenedUrls.push_back(url.toString());
      return true;
    };
  }

  // Button indexes for the coming rich boxes, used up from the front; 0 is the first button.
  std::deque<int32_t> Answers;
  std::vector<std::string> Questions; // titles of the rich boxes, in order
  std::vector<std::string> Notices;   // title + ": " + text of the standard boxes
  std::vector<std::string> Opened;    // documents handed to the desktop
  std::vector<QString> OpenedUrls;
  std::string PickedFolder; // the folder picker's answer ("": cancelled)

  // The title is recorded even when no answer is left, so a test can tell that the question was
  // asked. The -1 given then matches no button, and the removal counts as declined.
  int32_t MsgBoxEx(const unweave::TMsgBoxExParams& box) override {
    Questions.push_back(box.sTitle);
    if (Answers.empty()) return -1;
    const int32_t answer = Answers.front();
    Answers.pop_front();
    return answer;
  }
  void StandardMessageBox(const std::string& title, const std::string& text, unweave::TMessageIcon) override {
    Notices.push_back(title + ": " + text);
  }
  // Reports success without starting a program, so the window carries on as if the document had
  // been shown.
  int32_t ShellExecuteFile(const std::string& path) override {
    Opened.push_back(path);
    return kOpened;
  }
  std::string PickFolder(const std::string&, const std::string&) override { return PickedFolder; }
};

// Gives the same folder for whatever key and value is asked, so the game is found in the test's
// folder and not in an installation on the machine.
class TFixedRegistry : public common::TRegistryReader {
public:
  explicit TFixedRegistry(fs::path folder) : folder_(std::move(folder)) {}
  std::string ReadRegistryString(std::string_view, std::string_view) override { return folder_.string(); }

private:
  fs::path folder_;
};

// Lists one file with a backslash path; the tests create it as game/override/gear.uti and look
// there to see whether a removal took place.
constexpr char kInstructions[] =
    "#window_caption=Velmor Gear Pack\r\n"
    "#game=1\r\n"
    "#file_list\r\n"
    "override\\gear.uti\r\n";
constexpr char kInfo[] = "{\\rtf1\\ansi The gear pack. See www.example.org/gear for news.\\par}";

class UnweaveWindow : public testsupport::TempFolderTest {
protected:
  fs::path Program() const { return tmp.Path() / "program"; }
  // Call it before Load, because the window reads these files in Form_Load. Without the info
  // document the window shows its notice instead.
  void Prepare(const std::string& instructions, bool withInfo) {
    tmp.Write("program/uninstall/uninstall_data.ini", instructions);
    if (withInfo) tmp.Write("program/uninstall/uninstall_info.rtf", kInfo);
  }
  // The result is kept rather than asserted here, because a second instance is expected to give
  // false. The window holds pointers to the fixture's ui and registry, so it must not outlive the
  // test body.
  std::unique_ptr<frmMAIN> Load() {
    auto window = std::make_unique<frmMAIN>(unweave::TMainWindowOptions{Program(), &ui, &registry});
    loaded = window->Form_Load();
    return window;
  }
  // Showing and activating a window take effect only as events are processed, and key presses need
  // the active window, hence the wait.
  static void ShowActive(QWidget& window) {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  // Alt + key as the user types it. A button's access key clicks it a moment later (after showing it
  // pressed), so the test waits until `done` holds, or a while when nothing is to happen.
  static void AltKey(QWidget& window, Qt::Key key, const std::function<bool()>& done = {}) {
    QTest::keyClick(&window, key, Qt::AltModifier);
    if (done) {
      EXPECT_TRUE(QTest::qWaitFor(done, 5000)) << "Alt+" << QKeySequence(key).toString().toStdString();
    } else {
      QTest::qWait(300);
    }
  }

  // Both initializers use tmp, which the base class has already built by the time these members
  // are made.
  TAnsweringUi ui{tmp.Path() / "unweave.lock"};
  TFixedRegistry registry{tmp.Path() / "game"};
  bool loaded = false;
};

TEST_F(UnweaveWindow, ReadyShowsTheInfoDocumentWithLinksAndTheFilesCaption) {
  Prepare(kInstructions, true);
  auto window = Load();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(window->windowTitle(), "Velmor Gear Pack");
  EXPECT_EQ(window->Label1()->text(), "Mod to Remove");
  // The window has not been shown yet, so isVisible would be false for every label; isVisibleTo
  // tells whether this one would appear with the window.
  EXPECT_FALSE(window->lblNORTF()->isVisibleTo(window.get()));
  EXPECT_TRUE(window->cmdRemoveMod()->isEnabled());
  EXPECT_EQ(window->cmdRemoveMod()->text(), "&Remove Mod");
  EXPECT_EQ(window->cmdINI()->text(), "For &Modders - How To Use This Program In Your Own Mods");
  ASSERT_NE(window->DocumentView(), nullptr);
  EXPECT_EQ(window->DocumentView()->toPlainText(), "The gear pack. See www.example.org/gear for news.");
  EXPECT_TRUE(ui.Notices.empty());

  ShowActive(*window);
  unweave::TRichEditView& view = *window->DocumentView();
  // find selects the word inside the address, and cursorRect gives its place in viewport
  // coordinates, which is why the click goes to the viewport and not to the view itself.
  QTextCursor link = view.document()->find("example");
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.cursorRect(link).center());
  EXPECT_EQ(ui.OpenedUrls, std::vector<QString>{"http://www.example.org/gear"});
}

TEST_F(UnweaveWindow, CaptionNamesTheVersionWhenTheFileGivesNone) {
  Prepare("#game=1\r\n#file_list\r\n", true);
  auto window = Load();
  EXPECT_EQ(window->windowTitle().toStdString(), "Unweave - Version: " + unweave::VersionText());
}

TEST_F(UnweaveWindow, BrokenStateDisablesRemovalButNotTheModdersButton) {
  // The begin marker has no end marker. Loading still succeeds, because the window opens to show
  // the error.
  Prepare("#window_caption=Velmor Gear Pack\r\n#confirm_message_begin#\r\nno end marker\r\n", true);
  auto window = Load();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(ui.Notices, std::vector<std::string>{
                            "Aborting: #confirm_message_begin# and #confirm_message_end# are improperly set."});
  QLabel& label = *window->Label1();
  EXPECT_EQ(label.text(), "INI Errors Encountered - Mod Removal Disabled until INI is fixed.");
  EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(255, 0, 0));
  EXPECT_DOUBLE_EQ(label.font().pointSizeF(), 12.0);
  EXPECT_FALSE(window->cmdRemoveMod()->isEnabled());
  EXPECT_EQ(window->DocumentView(), nullptr);

  ShowActive(*window);
  EXPECT_TRUE(label.isVisible());
  // The disabled button should ignore its access key, so there is no condition to wait for. The
  // handler is then called directly, to check that it refuses by itself and does not rely on the
  // button being disabled.
  AltKey(*window, Qt::Key_R);
  window->cmdRemoveMod_Click();
  EXPECT_TRUE(ui.Questions.empty()) << "no removal starts in the broken state";
  EXPECT_TRUE(window->isVisible());

  // Prepare writes no usage document, so finding the file afterwards shows that the button created
  // it before opening it.
  AltKey(*window, Qt::Key_M, [this] { return !ui.Opened.empty(); });
  const fs::path usage = Program() / "uninstall" / "Unweave Usage.rtf";
  EXPECT_EQ(ui.Opened, std::vector<std::string>{usage.string()});
  EXPECT_TRUE(fs::exists(usage));
}

TEST_F(UnweaveWindow, NoInfoDocumentGivesTheNoticeAndTheCompactHeight) {
  Prepare(kInstructions, true);
  auto full = Load();
  ShowActive(*full);
  const int fullHeight = full->height();

  fs::remove(Program() / "uninstall" / "uninstall_info.rtf");
  // Loaded through the same ui object while the first window still lives; a separate ui on this
  // lock path would be turned away, as the second-instance test shows.
  auto compact = Load();
  ASSERT_TRUE(loaded);
  ShowActive(*compact);
  EXPECT_TRUE(compact->lblNORTF()->isVisible());
  EXPECT_EQ(compact->lblNORTF()->text(), "Uninstall_Info.rtf Was NOT FOUND");
  EXPECT_EQ(compact->Label1()->text(), "Mod to Remove");
  EXPECT_EQ(compact->DocumentView(), nullptr);
  EXPECT_TRUE(compact->cmdRemoveMod()->isEnabled());
  EXPECT_LT(compact->height(), fullHeight / 2);
  EXPECT_EQ(compact->minimumHeight(), compact->maximumHeight()) << "the compact height is kept";
  EXPECT_GE(compact->height(), compact->sizeHint().height()) << "nothing is cut off";
}

TEST_F(UnweaveWindow, AltRAsksTheConfirmationAndADeclinedRunKeepsTheWindow) {
  Prepare(kInstructions, true);
  auto window = Load();
  ShowActive(*window);
  // No answer was prepared, so the box gives -1 and the run is declined.
  AltKey(*window, Qt::Key_R, [this] { return !ui.Questions.empty(); });
  EXPECT_EQ(ui.Questions, std::vector<std::string>{"Confirm Remove Mod"});
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->Ended());
  EXPECT_TRUE(window->cmdRemoveMod()->isEnabled());
  EXPECT_TRUE(window->cmdINI()->isEnabled());
}

// While Kestrun works in the game folder the removal is refused with nothing changed, and the window stays for a
// second try once it has finished.
TEST_F(UnweaveWindow, ARemovalRefusedWhileKestrunWorksKeepsTheWindowForASecondTry) {
  Prepare(kInstructions, false);
  // A talk table that is just its 20-byte header: eight characters of signature and twelve zero
  // bytes, so it holds no strings.
  tmp.Write("game/dialog.tlk", std::string("TLK V3.0") + std::string(12, '\0'));
  tmp.Write("game/override/gear.uti", "UTI V3.2");
  auto window = Load();
  ShowActive(*window);
  // The test itself holds the lock that a run takes in the game folder, which makes the removal
  // see the folder as busy.
  common::FolderLocks kestrunRun(common::kRunLockFileName);
  ASSERT_TRUE(kestrunRun.Acquire(tmp.Path() / "game"));
  ui.Answers = {0};
  window->cmdRemoveMod()->click();
  EXPECT_EQ(ui.Notices, std::vector<std::string>{"Aborting: Kestrun or another removal is working in " +
                                                 (tmp.Path() / "game").string() +
                                                 ".\r\n\r\nNothing was removed. Wait until it has finished, then "
                                                 "remove the mod again."});
  EXPECT_TRUE(fs::exists(tmp.Path() / "game" / "override" / "gear.uti"));
  EXPECT_FALSE(window->Ended());
  EXPECT_TRUE(window->cmdRemoveMod()->isEnabled());

  kestrunRun.ReleaseAll();
  // Assigned rather than appended, so exactly one Yes is waiting whether or not the refused try
  // used up the first.
  ui.Answers = {0};
  window->cmdRemoveMod()->click();
  EXPECT_FALSE(fs::exists(tmp.Path() / "game" / "override" / "gear.uti"));
  EXPECT_TRUE(window->Ended());
}

TEST_F(UnweaveWindow, ConfirmedRunOpensTheReportAndEndsTheProgram) {
  Prepare(kInstructions, false);
  tmp.Write("game/dialog.tlk", std::string("TLK V3.0") + std::string(12, '\0'));
  tmp.Write("game/override/gear.uti", "UTI V3.2");
  auto window = Load();
  ShowActive(*window);
  ui.Answers = {0};
  // click() runs the handler before it returns and the dialogs answer at once, so the results can
  // be checked without waiting, unlike with AltKey.
  window->cmdRemoveMod()->click();

  EXPECT_FALSE(fs::exists(tmp.Path() / "game" / "override" / "gear.uti"));
  const fs::path report = Program() / "uninstall" / "removal_results.rtf";
  EXPECT_TRUE(fs::exists(report));
  EXPECT_EQ(ui.Opened, std::vector<std::string>{report.string()});
  EXPECT_TRUE(window->Ended());
  EXPECT_FALSE(window->isVisible());
}

TEST_F(UnweaveWindow, SecondInstanceEndsAtOnceWithoutShowingAnything) {
  Prepare(kInstructions, true);
  // Locks the file the fixture's ui uses, as a running instance would. tryLock(0) does not wait.
  QLockFile running(QString::fromStdString((tmp.Path() / "unweave.lock").string()));
  ASSERT_TRUE(running.tryLock(0));
  auto window = Load();
  EXPECT_FALSE(loaded);
  EXPECT_TRUE(ui.Notices.empty());
  EXPECT_FALSE(window->isVisible());

  running.unlock();
  // Each ui is declared before its window, so the window is destroyed first. `first` lives to the
  // end of the test and keeps the lock, which is what makes `again` fail.
  TAnsweringUi other(tmp.Path() / "unweave.lock");
  frmMAIN first(unweave::TMainWindowOptions{Program(), &other, &registry});
  EXPECT_TRUE(first.Form_Load()) << "the lock is free once the other instance ends";
  TAnsweringUi second(tmp.Path() / "unweave.lock");
  frmMAIN again(unweave::TMainWindowOptions{Program(), &second, &registry});
  EXPECT_FALSE(again.Form_Load()) << "the first window keeps the lock while it lives";
}

TEST_F(UnweaveWindow, WithoutAModTheWindowSaysHowToOpenOneAndLoadsNothing) {
  // An empty program folder means that no mod was chosen; loading still succeeds.
  frmMAIN window(unweave::TMainWindowOptions{{}, &ui, &registry});
  ASSERT_TRUE(window.Form_Load());
  EXPECT_EQ(window.Label1()->text(), "No mod is open");
  EXPECT_TRUE(window.lblNORTF()->isVisibleTo(&window));
  EXPECT_TRUE(window.lblNORTF()->text().startsWith("Choose File > Open mod..."));
  EXPECT_FALSE(window.cmdRemoveMod()->isEnabled());
  EXPECT_FALSE(window.cmdINI()->isEnabled()) << "no mod folder to write the usage document into";
  EXPECT_EQ(window.DocumentView(), nullptr);
  EXPECT_TRUE(ui.Notices.empty());
  EXPECT_EQ(window.windowTitle().toStdString(), "Unweave - Version: " + unweave::VersionText());

  TAnsweringUi second(tmp.Path() / "unweave.lock");
  frmMAIN again(unweave::TMainWindowOptions{{}, &second, &registry});
  EXPECT_FALSE(again.Form_Load()) << "one instance at a time, with or without a mod";
}

TEST_F(UnweaveWindow, OpenModHandsOnTheChosenModAndAboutNamesTheVersion) {
  Prepare(kInstructions, true);
  auto window = Load();
  ASSERT_TRUE(loaded);
  std::vector<fs::path> opened;
  window->OnOpenMod = [&opened](const fs::path& folder) { opened.push_back(folder); };
  ui.PickedFolder = (Program() / "uninstall").string(); // the instruction file's folder was chosen
  window->actOpenMod()->trigger();
  // Choosing the uninstall folder hands on its parent, the mod's program folder.
  EXPECT_EQ(opened, std::vector<fs::path>{Program()});
  ui.PickedFolder.clear();
  window->actOpenMod()->trigger();
  EXPECT_EQ(opened.size(), 1u) << "a cancelled question opens nothing";

  window->actAbout()->trigger();
  ASSERT_EQ(ui.Notices.size(), 1u);
  // rfind with position 0 can match only at the start, so this checks the beginning of the notice
  // and leaves the rest of its text open.
  EXPECT_EQ(ui.Notices[0].rfind("About Unweave: Unweave " + unweave::VersionText() + "\r\n", 0), 0u) << ui.Notices[0];
}

} // namespace
