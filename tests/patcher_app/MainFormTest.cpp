// The window and the mod it shows: which instruction file and description, install options, opening
// another mod, what it warns of, its menus, keys, settings and layout.

#include "patcher/app/window/UMainForm.h"
#include "patcher/app/window/WindowSettings.h"

#include "common/qt/WindowSlot.h"
#include "tests/patcher_app/MainFormTest.h"
#include "tests/support/ShellScript.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace mainformtest;

// Each instruction file has its own caption, so the window title tells which one was loaded. The
// cases show that the places count: the first argument is taken only if it ends in .ini, in
// capitals or not, and the second names the description. So "mod.ini.bak" falls back to
// changes.ini, "Only.rtf" in first place is ignored, and so is a third argument.
TEST_F(MainFormTest, TheCommandLineNamesTheInstructionFileAndTheDescription) {
  WriteIni("[Settings]\nWindowCaption=From changes.ini\n");
  WriteIni("[Settings]\nWindowCaption=From Mod.INI\n", "Mod.INI");
  WriteIni("[Settings]\nWindowCaption=From mod.ini.bak\n", "mod.ini.bak");
  WriteDescription();
  WriteDescription("About.Rtf", "{\\rtf1 About this mod\\par}");
  WriteDescription("Only.rtf", "{\\rtf1 Only\\par}");
  const struct {
    Strings arguments;
    const char* caption;
    const char* description;
  } cases[] = {
      {{}, "From changes.ini", kDescriptionText},
      {{"Mod.INI"}, "From Mod.INI", kDescriptionText},
      {{"mod.ini.bak"}, "From changes.ini", kDescriptionText},
      {{"readme.txt", "About.Rtf"}, "From changes.ini", "About this mod"},
      {{"Only.rtf"}, "From changes.ini", kDescriptionText},
      {{"Mod.INI", "About.Rtf", "extra"}, "From Mod.INI", "About this mod"},
  };
  for (const auto& c : cases) {
    // front() is undefined on an empty list, so the case without arguments gets a name of its own.
    SCOPED_TRACE(c.arguments.empty() ? std::string("no arguments") : c.arguments.front());
    const auto form = ShownForm(c.arguments);
    EXPECT_TRUE(form->warnings.empty());
    EXPECT_EQ(form->windowTitle().toStdString(), c.caption);
    EXPECT_EQ(Text(form->txtInfo()), c.description);
  }
}

// A mod that offers install options asks which one first; the chosen option's instruction file and
// description are shown, and File > Choose install option... asks again before a run.
TEST_F(MainFormTest, InstallOptionsAreOfferedBeforeTheRun) {
  WriteIni("[Settings]\nWindowCaption=Easy way\n", "easy.ini");
  WriteIni("[Settings]\nWindowCaption=Hard way\n", "hard.ini");
  WriteDescription("easy.rtf");
  WriteDescription("hard.rtf", "{\\rtf1 Hard\\par}");
  // Three options are listed but two are offered: "bad" points out of the data folder with ../ and
  // is dropped with a warning. "hard" has no Name line and is offered all the same.
  tmp.Write("kestrundata/namespaces.ini",
            "[Namespaces]\nNamespace1=easy\nNamespace2=hard\nNamespace3=bad\n"
            "[easy]\nIniName=easy.ini\nInfoName=easy.rtf\nName=Easy\n"
            "[hard]\nIniName=hard.ini\nInfoName=hard.rtf\n"
            "[bad]\nIniName=../x.ini\nInfoName=x.rtf\n");
  auto form = ShownForm(); // the choice is cancelled
  ASSERT_EQ(form->offered.size(), 1u);
  ASSERT_EQ(form->offered[0].size(), 2u);
  EXPECT_EQ(form->offered[0][0].Name, "Easy");
  EXPECT_EQ(form->warnings, Strings{"Install option \"bad\" names IniName \"../x.ini\", which is no file name "
                                    "inside the data folder, left out."});
  EXPECT_FALSE(form->btnContinue().isEnabled());
  // rfind with position 0 can match only at the very start, so a result of 0 means the text begins
  // with these words.
  EXPECT_EQ(Text(form->txtInfo()).rfind("No install option is chosen.", 0), 0u);
  EXPECT_TRUE(form->actChooseOption().isVisible());

  // The answer is an index counted from 0 into the offered list, so 1 picks "hard", the second
  // option.
  form->optionAnswer = 1;
  form->actChooseOption().trigger();
  EXPECT_EQ(form->offered.size(), 2u);
  EXPECT_EQ(form->InstructionFileName(), "hard.ini");
  EXPECT_EQ(form->windowTitle(), "Hard way");
  EXPECT_EQ(Text(form->txtInfo()), "Hard");
  EXPECT_TRUE(form->btnContinue().isEnabled());

  // Without namespaces.ini a new window has nothing to choose from: it does not ask, and the menu
  // entry is hidden.
  std::filesystem::remove(tmp.Path() / "kestrundata" / "namespaces.ini");
  const auto plain = ShownForm();
  EXPECT_TRUE(plain->offered.empty());
  EXPECT_FALSE(plain->actChooseOption().isVisible());
}

// An empty TOpenedMod is a valid start, not an error: Start is disabled and the description's
// place is used for the hint, but no missing file is warned of.
TEST_F(MainFormTest, WithoutAModTheWindowSaysHowToOpenOneAndWarnsOfNothing) {
  ScriptedForm form(kestrun::TOpenedMod{});
  form.show();
  EXPECT_FALSE(form.HasMod());
  EXPECT_TRUE(form.warnings.empty());
  EXPECT_FALSE(form.btnContinue().isEnabled());
  EXPECT_EQ(form.windowTitle(), "Kestrun (TLK / 2DA / GFF Patcher)");
  EXPECT_EQ(Text(form.txtInfo()).rfind("No mod is open.", 0), 0u) << Text(form.txtInfo());
  EXPECT_NE(Text(form.txtInfo()).find("File > Open mod..."), std::string::npos);
}

TEST_F(MainFormTest, OpenModShowsTheChosenModInANewWindowInPlaceOfThisOne) {
  tmp.Write("mods/Blade/kestrundata/changes.ini", "[Settings]\nWindowCaption=Blade of Dawn\n");
  tmp.Write("mods/Blade/kestrundata/info.rtf", kDescription);
  common::TWindowSlot windows;
  Strings opened;
  // Each new window is given this same handler, so a mod can be opened from the window that
  // replaced the last one. The type is written out because the lambda refers to itself, which an
  // auto variable could not do in its own initializer.
  std::function<void(const kestrun::TOpenedMod&)> open = [&](const kestrun::TOpenedMod& mod) {
    opened.push_back(mod.ProgramFolder);
    auto next = std::make_unique<ScriptedForm>(mod);
    next->OnOpenMod = open;
    windows.Replace(std::move(next));
  };
  auto first = std::make_unique<ScriptedForm>(kestrun::TOpenedMod{});
  first->OnOpenMod = open;
  first->modFolder = (tmp.Path() / "mods" / "Blade" / "kestrundata").string(); // the data folder was chosen
  // A QPointer turns null when its object is deleted, which lets the test see when the replaced
  // window goes; a plain pointer would dangle unnoticed.
  QPointer<ScriptedForm> shown = first.get();
  windows.Replace(std::move(first));

  shown->actOpenMod().trigger();
  // The data folder was picked, but the folder above it is reported as the program folder, with a
  // slash at the end.
  EXPECT_EQ(opened, Strings{tmp.Text() + "mods/Blade/"});
  auto* now = dynamic_cast<ScriptedForm*>(windows.Current());
  ASSERT_NE(now, nullptr);
  ASSERT_NE(now, shown.data());
  EXPECT_TRUE(now->isVisible());
  EXPECT_TRUE(now->warnings.empty());
  EXPECT_EQ(now->windowTitle(), "Blade of Dawn");
  EXPECT_EQ(Text(now->txtInfo()), kDescriptionText);
  EXPECT_TRUE(now->btnContinue().isEnabled());
  // The replaced window must still exist here, only hidden: the handler was called from its own
  // menu action, and control returns into that window afterwards.
  ASSERT_FALSE(shown.isNull());
  EXPECT_FALSE(shown->isVisible());
  // Deferred deletions normally wait for the event loop, which this test does not run, so they are
  // carried out by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(shown.isNull()) << "the window that was replaced is deleted";

  // An empty answer is a cancelled picker: the handler is not called and the same window stays
  // current.
  now->modFolder.clear(); // cancelled
  now->actOpenMod().trigger();
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(windows.Current(), now);

  // A data folder of another name, holding the instruction file: the folder above it keeps the backups
  // and the log. The picker opens where the last mod was chosen.
  tmp.Write("mods/Tide/tide_files/changes.ini", "[Settings]\nWindowCaption=Pale Tide\n");
  tmp.Write("mods/Tide/tide_files/info.rtf", kDescription);
  now->modFolder = (tmp.Path() / "mods" / "Tide" / "tide_files").string();
  now->actOpenMod().trigger();
  const std::string blade = (tmp.Path() / "mods" / "Blade" / "kestrundata").string();
  // Both pickers of this window began at Blade, the cancelled one and the one that chose Tide, so
  // cancelling did not change the remembered folder. The replaced window can still be read here
  // because its deferred deletion has not been carried out yet.
  EXPECT_EQ(now->modFolderStarts, (Strings{blade, blade}));
  EXPECT_EQ(opened, (Strings{tmp.Text() + "mods/Blade/", tmp.Text() + "mods/Tide/"}));
  auto* tide = dynamic_cast<ScriptedForm*>(windows.Current());
  ASSERT_NE(tide, nullptr);
  EXPECT_TRUE(tide->warnings.empty());
  EXPECT_EQ(tide->windowTitle(), "Pale Tide");
  // The chosen data folder is what is remembered, not the program folder above it.
  EXPECT_EQ(kestrun::TMainForm::RememberedModFolder(), (tmp.Path() / "mods" / "Tide" / "tide_files").string());
}

// The box has to begin with the name, the version the program was built with and a line break;
// what follows is left open.
TEST_F(MainFormTest, AboutNamesTheProgramAndItsVersion) {
  const auto form = ShownForm();
  form->actAbout().trigger();
  ASSERT_EQ(form->abouts.size(), 1u);
  EXPECT_EQ(form->abouts[0].rfind(std::string("Kestrun ") + KESTRUN_VERSION + "\n", 0), 0u) << form->abouts[0];
}

// Start is enabled only in the cases where both the instruction file and the description are
// found. With both missing, two warnings come, the instruction file's first. A missing description
// also keeps the caption at "Start patching" in spite of InstallerMode=1, while the window title
// is still taken from the instruction file.
TEST_F(MainFormTest, ShowingTheWindowWarnsOfMissingFilesAndShapesTheStartButton) {
  const std::string iniMissing = "WARNING! Cannot locate the INI file \"changes.ini\" with work instructions!";
  const std::string descriptionMissing =
      "Unable to load the instructions text! Make sure the \"kestrundata\" folder containing the \"info.rtf\" file "
      "is located in the same folder as this application.";
  const struct {
    const char* name;
    const char* ini; // nullptr: no instruction file
    bool description;
    Strings warnings;
    const char* caption;
    // In Qt the & marks the letter used with Alt, so S is the key in both captions.
    const char* startCaption;
    bool startEnabled;
  } cases[] = {
      {"instruction file missing", nullptr, true, {iniMissing}, "TLK/2DA/GFF Patcher", "&Start patching", false},
      {"description missing",
       "[Settings]\nInstallerMode=1\nWindowCaption=Blade of Dawn\n",
       false,
       {descriptionMissing},
       "Blade of Dawn",
       "&Start patching",
       false},
      {"both missing",
       nullptr,
       false,
       {iniMissing, descriptionMissing},
       "TLK/2DA/GFF Patcher",
       "&Start patching",
       false},
      {"installer mode",
       "[Settings]\nInstallerMode=1\nWindowCaption=Blade of Dawn\n",
       true,
       {},
       "Blade of Dawn",
       "In&stall Mod",
       true},
      {"patcher mode", "[Settings]\nInstallerMode=0\n", true, {}, "TLK/2DA/GFF Patcher", "&Start patching", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the case before wrote, so that a file is missing exactly where the table says
    // so.
    std::filesystem::remove_all(tmp.Path() / "kestrundata");
    if (c.ini != nullptr) WriteIni(c.ini);
    if (c.description) WriteDescription();
    const auto form = ShownForm();
    EXPECT_EQ(form->warnings, c.warnings);
    EXPECT_EQ(form->windowTitle().toStdString(), c.caption);
    EXPECT_EQ(form->btnContinue().text().toStdString(), c.startCaption);
    EXPECT_EQ(form->btnContinue().isEnabled(), c.startEnabled);
    EXPECT_TRUE(form->btnQuit().isEnabled());
    EXPECT_EQ(Text(form->txtInfo()), c.description ? kDescriptionText : "");
    EXPECT_FALSE(form->txtInfo().isHidden());
    EXPECT_TRUE(form->txtFallback().isHidden());
    EXPECT_TRUE(form->lblCoderTag().isHidden());
    EXPECT_FALSE(form->lblCoderTag().isEnabled());
    EXPECT_TRUE(form->StatusBar1().currentMessage().isEmpty());
    EXPECT_FALSE(form->Finished());
  }
}

// The credit changes on the second and the fourth double click. Starting hidden, it is hidden
// after the first, shown after the second and third, and hidden again after the fourth.
TEST_F(MainFormTest, EverySecondDoubleClickOnThePanelShowsOrHidesTheCredit) {
  WriteIni("[Settings]\nFileExists=1\n");
  WriteDescription();
  const auto form = ShownForm();
  std::vector<bool> shown;
  for (int i = 0; i < 4; ++i) {
    // The point (3, 3) lies in the free margin of the panel, since the description begins at (8,
    // 8).
    QTest::mouseDClick(&form->Panel1(), Qt::LeftButton, {}, QPoint(3, 3));
    shown.push_back(!form->lblCoderTag().isHidden());
  }
  EXPECT_EQ(shown, (std::vector<bool>{false, true, true, false}));
  EXPECT_FALSE(form->lblCoderTag().text().isEmpty());
}

// No answers are scripted, so the question after Escape is declined and the window stays open for
// Enter. The focus is put on the description first, to show that neither key needs its button
// focused.
TEST_F(MainFormTest, EnterPressesStartAndEscapePressesExit) {
  WriteIni("[Settings]\nFileExists=1\n");
  WriteDescription();
  const auto form = ShownForm();
  form->activateWindow();
  // Qt passes shortcut keys only to the active window, and activation may take a moment on some
  // platforms, so the test waits for it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  form->txtInfo().setFocus();
  QTest::keyClick(form.get(), Qt::Key_Escape);
  EXPECT_EQ(form->questions, (Strings{kQuitQuestion}));
  QTest::keyClick(form.get(), Qt::Key_Return);
  EXPECT_EQ(form->questions, (Strings{kQuitQuestion, kDefaultQuestion}));
}

// The button depends on the mod: without a CompileList it is hidden. The first window then sets a
// compiler and is destroyed, and the second has to find it in the stored settings and run it.
TEST_F(MainFormTest, TheScriptCompilerIsOfferedForAModThatCompilesScriptsRememberedAndUsed) {
  WriteDescription();
  WriteIni("[Settings]\nFileExists=1\n");
  EXPECT_TRUE(ShownForm()->btnScriptCompiler().isHidden()) << "a mod without scripts to compile";

  WriteIni("[Settings]\nFileExists=1\nConfirmMessage=N/A\nInstallerMode=1\n[CompileList]\nFile0=k_a.nss\n");
  tmp.Write("kestrundata/k_a.nss", "void main() {}\n");
  tmp.Write("game/dialog.tlk", testsupport::TlkBuilder().Add("Hello").Build());
  const std::string compiler =
      testsupport::WriteShellScript(tmp.Path() / "tools/compile", testsupport::kCopyingCompiler).string();
  {
    const auto first = ShownForm();
    ASSERT_FALSE(first->btnScriptCompiler().isHidden());
    // One answer for each click: a path with an unclosed quote, which is refused with a warning,
    // the proper path, which is kept, and no value, which is a cancel.
    first->compilerAnswers = {"'" + compiler, compiler, std::nullopt};
    for (int click = 0; click < 3; ++click) first->btnScriptCompiler().click();
    EXPECT_EQ(first->warnings, (Strings{"The script compiler \"'" + compiler +
                                        "\" cannot be used: The command line has an unclosed ' quote."}));
    // This is what the dialog was filled with each time. It is still empty on the second click
    // because the first answer was refused, and it holds the path on the third.
    EXPECT_EQ(first->compilersShown, (Strings{"", "", compiler})) << "a refused or cancelled answer changes nothing";
  }

  // A later start of the program remembers it and compiles with it.
  const auto second = ShownForm();
  EXPECT_EQ(second->ScriptCompiler(), compiler);
  second->btnContinue().click();
  EXPECT_EQ(tmp.Read("game/override/k_a.ncs"), "void main() {}\n");
  EXPECT_FALSE(second->btnScriptCompiler().isEnabled()) << "after a run only Exit remains";
}

// One file keeps what the window remembers; a compiler that an earlier version kept in the
// platform's store is still offered until the user sets another.
TEST_F(MainFormTest, TheSettingsLiveInOneFileAndTheEarlierStoreIsStillRead) {
  QSettings earlier(QStringLiteral("Kestrun"), QStringLiteral("Kestrun"));
  earlier.setValue(QStringLiteral("ScriptCompiler"), QStringLiteral("old-compiler"));
  // Writes the value out at once; QSettings would otherwise leave that to the event loop or its
  // destructor.
  earlier.sync();
  // A fresh settings object is made for each step, so a value that is read back has come through
  // the store and not from a member.
  EXPECT_EQ(kestrun::TWindowSettings().ScriptCompiler(), "old-compiler");
  kestrun::TWindowSettings().SetScriptCompiler("new-compiler");
  kestrun::TWindowSettings().SetLastModFolder("/mods/tide");
  EXPECT_EQ(kestrun::TWindowSettings().ScriptCompiler(), "new-compiler");
  const std::string file = tmp.Read("settings/Kestrun/Kestrun.ini");
  EXPECT_NE(file.find("ScriptCompiler=new-compiler"), std::string::npos) << file;
  EXPECT_NE(file.find("LastModFolder=/mods/tide"), std::string::npos) << file;
  // Takes out the value this test put into the earlier store, which setting the new compiler need
  // not have done.
  earlier.remove(QStringLiteral("ScriptCompiler"));
}

// Checks how the parts lie to each other rather than fixed places, so the same rules hold at a
// small size and a large one: description on top, then the bevel, then Exit at the left and Start
// at the right on a common bottom line.
TEST_F(MainFormTest, TheLayoutKeepsItsPlacesAtAnySize) {
  WriteIni("[Settings]\nFileExists=1\n");
  WriteDescription();
  const auto form = ShownForm();
  EXPECT_EQ(form->size(), QSize(TMainForm::kDesignWidth, TMainForm::kDesignHeight));
  EXPECT_EQ(form->minimumSize(), QSize(TMainForm::kMinimumWidth, TMainForm::kMinimumHeight));
  for (const QSize size : {QSize(480, 400), QSize(480, 426), QSize(900, 700)}) {
    // Packs both sides into one number: 480 by 400 gives 4800400, the last four digits being the
    // height.
    SCOPED_TRACE(size.width() * 10000 + size.height());
    form->resize(size);
    // Lets the pending resize and layout events run before the places are read.
    QCoreApplication::processEvents();
    const QRect panel = form->Panel1().rect();
    const QRect info = form->txtInfo().geometry();
    const QRect quit = form->btnQuit().geometry();
    const QRect start = form->btnContinue().geometry();
    const QRect bevel = form->Bevel1().geometry();
    EXPECT_EQ(info.topLeft(), QPoint(8, 8));
    // QRect::right() is the last column inside the rectangle, so with both sides counted that way
    // a difference of 8 is a margin of 8 pixels, the same as at the top left. The bottom check
    // further down works alike.
    EXPECT_EQ(panel.right() - info.right(), 8);
    EXPECT_LT(info.bottom(), bevel.top());
    EXPECT_LT(bevel.bottom(), start.top());
    EXPECT_EQ(quit.left(), info.left());
    EXPECT_EQ(start.right(), info.right());
    EXPECT_EQ(start.bottom(), quit.bottom());
    EXPECT_EQ(panel.bottom() - start.bottom(), 8);
    // The button may grow with its caption or font, so its size has a lower limit here and no
    // exact value.
    EXPECT_GE(start.width(), 103);
    EXPECT_GE(start.height(), 25);
    EXPECT_GT(form->StatusBar1().geometry().top(), form->Panel1().geometry().bottom());
  }
}

} // namespace
