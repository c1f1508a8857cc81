#include "patcher/app/window/UMainForm.h"
#include "patcher/app/window/WindowSettings.h"

#include "common/FolderLocks.h"
#include "common/qt/WindowSlot.h"
#include "common/RtfReader.h"
#include "patcher/engine/UPatchFileHandler.h"
#include "patcher/engine/UProgressLog.h"
#include "tests/support/ShellScript.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TlkBuilder.h"

#include <QApplication>
#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using kestrun::TMainForm;
using Strings = std::vector<std::string>;

constexpr const char* kDescription =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red0\\green0\\blue128;}"
    "\\f0\\fs24\\cf1\\b Blade of Dawn\\b0\\par\\cf0\\fs20 Adds a sword to the smith.\\par}";
constexpr const char* kDescriptionText = "Blade of Dawn\nAdds a sword to the smith.";
constexpr const char* kDefaultQuestion = "This will start patching the necessary game files. Do you want to do this?";
constexpr const char* kQuitQuestion = "Are you sure you wish to quit?";
constexpr const char* kPatcherFinished =
    "The Patcher is finished. Please check the progress log to ensure no errors or warnings occured.";

// The window with its dialogs answered by the test: boxes are recorded, questions take the scripted
// answers (No once they run out), the folder picker and the open-file dialog call `onDialog` (which
// may look at the window in the middle of a run, or fail) and then give their scripted answer.
class ScriptedForm : public TMainForm {
public:
  using TMainForm::TMainForm;

  Strings warnings, infos, questions, failures;
  std::deque<bool> answers;
  std::string gameFolder;
  std::optional<std::string> pickedFile;
  std::function<void()> onDialog;
  int endings = 0;
  std::string modFolder; // the answer to Open mod... ("": cancelled)
  Strings modFolderStarts;
  std::vector<std::vector<kestrun::TInstallOption>> offered; // the install options offered, each time
  std::optional<size_t> optionAnswer;                        // the one chosen (nothing: cancelled)
  Strings abouts;

  void ShowWarningBox(const std::string& text) override { warnings.push_back(text); }
  void ShowInfoBox(const std::string& text) override { infos.push_back(text); }
  void ShowFailureBox(const std::string& text) override { failures.push_back(text); }
  bool AskYesNo(const std::string& question) override {
    questions.push_back(question);
    const bool yes = !answers.empty() && answers.front();
    if (!answers.empty()) answers.pop_front();
    return yes;
  }
  std::optional<std::string> ExecuteOpenFile(const kestrun::TOpenFileRequest&) override {
    if (onDialog) onDialog();
    return pickedFile;
  }
  std::string BrowseForFolder(const kestrun::TFolderRequest&) override {
    if (onDialog) onDialog();
    return gameFolder;
  }
  void EndApplication() override { ++endings; }
  std::string AskModFolder(const std::string& startFolder) override {
    modFolderStarts.push_back(startFolder);
    return modFolder;
  }
  std::optional<size_t> AskInstallOption(const std::vector<kestrun::TInstallOption>& options) override {
    offered.push_back(options);
    return optionAnswer;
  }
  void ShowAboutBox(const std::string& text) override { abouts.push_back(text); }

  std::deque<std::optional<std::string>> compilerAnswers;
  Strings compilersShown;
  std::optional<std::string> AskScriptCompiler(const std::string& current) override {
    compilersShown.push_back(current);
    std::optional<std::string> answer = compilerAnswers.empty() ? std::nullopt : compilerAnswers.front();
    if (!compilerAnswers.empty()) compilerAnswers.pop_front();
    return answer;
  }
};

struct ShownLine {
  std::string text;
  QColor colour;
  bool bold = false;
};

std::vector<ShownLine> RichLines(const kestrun::TLogWidget& view) {
  std::vector<ShownLine> lines;
  for (int row = 0; row < view.LineCount(); ++row) {
    const kestrun::TLogWidget::TShownLine& line = view.Line(row);
    lines.push_back({line.Text, line.Colour, line.Bold});
  }
  return lines;
}

// A log view's lines, one per text line.
std::string LogText(const kestrun::TLogWidget& view) {
  std::string text;
  for (const ShownLine& line : RichLines(view)) text += (text.empty() ? "" : "\n") + line.text;
  return text;
}

class MainFormTest : public testsupport::TempFolderTest {
protected:
  // The user's settings (the folder Open mod... remembers) live in the test's folder.
  void SetUp() override {
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(tmp.Text() + "settings"));
  }
  void WriteIni(const std::string& text, const std::string& name = "changes.ini") const {
    tmp.Write("kestrundata/" + name, text);
  }
  void WriteDescription(const std::string& name = "info.rtf", const std::string& rtf = kDescription) const {
    tmp.Write("kestrundata/" + name, rtf);
  }
  // A mod that appends two strings to the game's talk table, one of them already there.
  void WriteTalkTableMod(const std::string& settings) const {
    WriteIni("[Settings]\nFileExists=1\nConfirmMessage=N/A\n" + settings + "\n[TLKList]\nStrRef0=0\nStrRef1=1\n");
    tmp.Write("kestrundata/append.tlk", testsupport::TlkBuilder().Add("Hello").Add("Blade of Dawn").Build());
    tmp.Write("game/dialog.tlk", testsupport::TlkBuilder().Add("Hello").Build());
  }
  std::unique_ptr<ScriptedForm> Form(const Strings& arguments = {}) const {
    auto form = std::make_unique<ScriptedForm>(kestrun::TOpenedMod{
        .ProgramFolder = tmp.Text(), .Names = kestrun::CommandLineNames(arguments), .DataFolder = {}});
    form->gameFolder = (tmp.Path() / "game").string();
    form->pickedFile = (tmp.Path() / "game" / "dialog.tlk").string();
    return form;
  }
  std::unique_ptr<ScriptedForm> ShownForm(const Strings& arguments = {}) const {
    auto form = Form(arguments);
    form->show();
    return form;
  }
  bool LogSaved() const { return tmp.Exists("installlog.rtf") || tmp.Exists("installlog.txt"); }
  // The saved rich log as the lines a reader sees.
  std::string SavedRichText() const { return common::ReadRtf(tmp.Read("installlog.rtf")).PlainText(); }
};

std::string Text(const QTextBrowser& view) { return view.toPlainText().toStdString(); }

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
  EXPECT_EQ(Text(form->txtInfo()).rfind("No install option is chosen.", 0), 0u);
  EXPECT_TRUE(form->actChooseOption().isVisible());

  form->optionAnswer = 1;
  form->actChooseOption().trigger();
  EXPECT_EQ(form->offered.size(), 2u);
  EXPECT_EQ(form->InstructionFileName(), "hard.ini");
  EXPECT_EQ(form->windowTitle(), "Hard way");
  EXPECT_EQ(Text(form->txtInfo()), "Hard");
  EXPECT_TRUE(form->btnContinue().isEnabled());

  std::filesystem::remove(tmp.Path() / "kestrundata" / "namespaces.ini");
  const auto plain = ShownForm();
  EXPECT_TRUE(plain->offered.empty());
  EXPECT_FALSE(plain->actChooseOption().isVisible());
}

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
  std::function<void(const kestrun::TOpenedMod&)> open = [&](const kestrun::TOpenedMod& mod) {
    opened.push_back(mod.ProgramFolder);
    auto next = std::make_unique<ScriptedForm>(mod);
    next->OnOpenMod = open;
    windows.Replace(std::move(next));
  };
  auto first = std::make_unique<ScriptedForm>(kestrun::TOpenedMod{});
  first->OnOpenMod = open;
  first->modFolder = (tmp.Path() / "mods" / "Blade" / "kestrundata").string(); // the data folder was chosen
  QPointer<ScriptedForm> shown = first.get();
  windows.Replace(std::move(first));

  shown->actOpenMod().trigger();
  EXPECT_EQ(opened, Strings{tmp.Text() + "mods/Blade/"});
  auto* now = dynamic_cast<ScriptedForm*>(windows.Current());
  ASSERT_NE(now, nullptr);
  ASSERT_NE(now, shown.data());
  EXPECT_TRUE(now->isVisible());
  EXPECT_TRUE(now->warnings.empty());
  EXPECT_EQ(now->windowTitle(), "Blade of Dawn");
  EXPECT_EQ(Text(now->txtInfo()), kDescriptionText);
  EXPECT_TRUE(now->btnContinue().isEnabled());
  ASSERT_FALSE(shown.isNull());
  EXPECT_FALSE(shown->isVisible());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(shown.isNull()) << "the window that was replaced is deleted";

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
  EXPECT_EQ(now->modFolderStarts, (Strings{blade, blade}));
  EXPECT_EQ(opened, (Strings{tmp.Text() + "mods/Blade/", tmp.Text() + "mods/Tide/"}));
  auto* tide = dynamic_cast<ScriptedForm*>(windows.Current());
  ASSERT_NE(tide, nullptr);
  EXPECT_TRUE(tide->warnings.empty());
  EXPECT_EQ(tide->windowTitle(), "Pale Tide");
  EXPECT_EQ(kestrun::TMainForm::RememberedModFolder(), (tmp.Path() / "mods" / "Tide" / "tide_files").string());
}

TEST_F(MainFormTest, UninstallPutsBackWhatTheRunChangedAndShowsEachFile) {
  WriteTalkTableMod("InstallerMode=1");
  WriteDescription();
  const std::string before = tmp.Read("game/dialog.tlk");
  const auto form = ShownForm();
  form->btnContinue().click();
  ASSERT_NE(tmp.Read("game/dialog.tlk"), before);

  form->answers = {true};
  form->actUninstall().trigger();
  EXPECT_EQ(tmp.Read("game/dialog.tlk"), before);
  EXPECT_EQ(form->infos.back(), "The mod is uninstalled: 1 files put back, 0 removed.");
  EXPECT_NE(LogText(form->txtInfoLog()).find("Restored dialog.tlk as it was before the mod."), std::string::npos);
  EXPECT_TRUE(form->btnQuit().isEnabled());
}

TEST_F(MainFormTest, AboutNamesTheProgramAndItsVersion) {
  const auto form = ShownForm();
  form->actAbout().trigger();
  ASSERT_EQ(form->abouts.size(), 1u);
  EXPECT_EQ(form->abouts[0].rfind(std::string("Kestrun ") + KESTRUN_VERSION + "\n", 0), 0u) << form->abouts[0];
}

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
  form->answers = {false, true};
  form->btnQuit().click();
  EXPECT_EQ(form->endings, 0);
  form->btnQuit().click();
  EXPECT_EQ(form->questions, (Strings{kQuitQuestion, kQuitQuestion}));
  EXPECT_EQ(form->endings, 1);
}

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
  ASSERT_GE(lines.size(), 5u);
  EXPECT_NE(lines.front().text.find("Patch operation started"), std::string::npos);
  EXPECT_EQ(lines.back().text, " \u2022 Done. All changes have been applied.");
  EXPECT_EQ(lines.back().colour, QColor(2, 97, 17));
  EXPECT_TRUE(lines.back().bold);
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

TEST_F(MainFormTest, LogLevelZeroLogsNothingAndKeepsTheDescriptionInView) {
  for (const char* plain : {"0", "1"}) {
    SCOPED_TRACE(plain);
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

TEST_F(MainFormTest, DuringARunTheWindowIsBusyAndCannotBeClosed) {
  WriteTalkTableMod("PlaintextLog=1");
  WriteDescription();
  const auto form = ShownForm();
  int checks = 0;
  form->onDialog = [&] {
    ++checks;
    EXPECT_TRUE(form->Running());
    EXPECT_FALSE(form->btnContinue().isEnabled());
    EXPECT_FALSE(form->btnQuit().isEnabled());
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
    form->OpenModClick();
  };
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

TEST_F(MainFormTest, AnEngineFailureIsShownWithItsTagAndTheLogIsStillSaved) {
  // Each run appends to the talk table first, then meets a file its handler refuses.
  const struct {
    const char* name;
    const char* settings;
    const char* brokenFile; // written into kestrundata, or as the game's talk table
    bool pickerCancelled;
    const char* tag;
  } cases[] = {
      {"talk table", "InstallerMode=1", "game/dialog.tlk", false, " (TLK)"},
      {"2DA table", "InstallerMode=1\n[2DAList]\nTable0=broken.2da\n[broken.2da]\nAddRow0=add\n[add]\nlabel=x",
       "kestrundata/broken.2da", false, " (2DA-2)"},
      {"engine", "InstallerMode=1", nullptr, true, " (GEN-6)"},
      {"GFF file", "InstallerMode=1\n[GFFList]\nFile0=hero.utc\n[hero.utc]\nTag=hero", "kestrundata/hero.utc", false,
       " (GFF-1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(tmp.Path());
    WriteTalkTableMod(c.settings);
    if (c.brokenFile != nullptr) tmp.Write(c.brokenFile, "not what its name says it is");
    WriteDescription();
    const auto form = ShownForm();
    if (c.pickerCancelled) form->gameFolder.clear();

    form->btnContinue().click();
    ASSERT_EQ(form->warnings.size(), 1u);
    const std::string& shown = form->warnings.front();
    EXPECT_TRUE(shown.starts_with("An error occured! ")) << shown;
    EXPECT_TRUE(shown.ends_with(c.tag)) << shown;
    EXPECT_TRUE(form->infos.empty());
    EXPECT_TRUE(form->failures.empty());
    // The failure is the last line of the saved log, as the engine wrote it.
    const std::string saved = SavedRichText();
    EXPECT_EQ(saved.substr(saved.rfind('\n') + 1), " \u2022 Error: " + shown.substr(18));
    EXPECT_EQ(saved, LogText(form->txtInfoLog()));
    EXPECT_FALSE(form->btnContinue().isEnabled());
    EXPECT_TRUE(form->btnQuit().isEnabled());
    EXPECT_TRUE(form->Finished());
  }
}

TEST_F(MainFormTest, AnyOtherFailureIsShownByItselfAfterTheLogIsSaved) {
  WriteIni("[Settings]\nFileExists=1\nConfirmMessage=N/A\n[TLKList]\nStrRef1=99999999999\n");
  WriteDescription();
  const auto form = ShownForm();
  form->btnContinue().click();
  ASSERT_EQ(form->failures.size(), 1u);
  EXPECT_NE(form->failures.front().find("99999999999"), std::string::npos);
  EXPECT_TRUE(form->warnings.empty());
  EXPECT_TRUE(form->infos.empty());
  EXPECT_TRUE(tmp.Exists("installlog.rtf"));
  EXPECT_FALSE(form->btnContinue().isEnabled());
  EXPECT_TRUE(form->btnQuit().isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(MainFormTest, AnotherRunInTheProgramOrTheGameFolderIsShownAsARefusal) {
  WriteTalkTableMod("InstallerMode=1");
  WriteDescription();
  const auto refusal = [](const std::string& folder) {
    return "An error occured! Error! Another run of Kestrun or Unweave is working in " + folder +
           ", wait until it has finished! (GEN-13)";
  };
  {
    common::FolderLocks otherRun(kestrun::kRunLockFileName);
    ASSERT_TRUE(otherRun.Acquire(tmp.Path()));
    const auto form = ShownForm();
    form->btnContinue().click();
    EXPECT_EQ(form->warnings, (Strings{refusal(tmp.Text())}));
    EXPECT_TRUE(form->btnContinue().isEnabled()) << "nothing started: the player may try again";
    EXPECT_EQ(Text(form->txtInfo()), kDescriptionText);
    EXPECT_FALSE(LogSaved());
  }
  common::FolderLocks otherRun(kestrun::kRunLockFileName);
  ASSERT_TRUE(otherRun.Acquire(tmp.Path() / "game"));
  const auto form = ShownForm();
  form->btnContinue().click();
  EXPECT_EQ(form->warnings, (Strings{refusal(tmp.Text() + "game/")}));
  EXPECT_TRUE(form->failures.empty());
  // The game folder holds the mod's record: it is claimed, as the program folder is, before the run starts.
  EXPECT_TRUE(form->btnContinue().isEnabled()) << "nothing started: the player may try again";
  EXPECT_FALSE(LogSaved());
}

TEST_F(MainFormTest, ALogThatCannotBeSavedIsShownInTheErrorBox) {
  WriteIni("[Settings]\nFileExists=1\nConfirmMessage=N/A\n");
  WriteDescription();
  tmp.MakeFolder("installlog.rtf");
  const auto form = ShownForm();
  form->btnContinue().click();
  EXPECT_EQ(form->infos, (Strings{kPatcherFinished}));
  ASSERT_EQ(form->failures.size(), 1u);
  EXPECT_NE(form->failures.front().find(tmp.Text() + "installlog.rtf: "), std::string::npos) << form->failures.front();
}

TEST_F(MainFormTest, EverySecondDoubleClickOnThePanelShowsOrHidesTheCredit) {
  WriteIni("[Settings]\nFileExists=1\n");
  WriteDescription();
  const auto form = ShownForm();
  std::vector<bool> shown;
  for (int i = 0; i < 4; ++i) {
    QTest::mouseDClick(&form->Panel1(), Qt::LeftButton, {}, QPoint(3, 3));
    shown.push_back(!form->lblCoderTag().isHidden());
  }
  EXPECT_EQ(shown, (std::vector<bool>{false, true, true, false}));
  EXPECT_FALSE(form->lblCoderTag().text().isEmpty());
}

TEST_F(MainFormTest, EnterPressesStartAndEscapePressesExit) {
  WriteIni("[Settings]\nFileExists=1\n");
  WriteDescription();
  const auto form = ShownForm();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  form->txtInfo().setFocus();
  QTest::keyClick(form.get(), Qt::Key_Escape);
  EXPECT_EQ(form->questions, (Strings{kQuitQuestion}));
  QTest::keyClick(form.get(), Qt::Key_Return);
  EXPECT_EQ(form->questions, (Strings{kQuitQuestion, kDefaultQuestion}));
}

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
    first->compilerAnswers = {"'" + compiler, compiler, std::nullopt};
    for (int click = 0; click < 3; ++click) first->btnScriptCompiler().click();
    EXPECT_EQ(first->warnings, (Strings{"The script compiler \"'" + compiler +
                                        "\" cannot be used: The command line has an unclosed ' quote."}));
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
  earlier.sync();
  EXPECT_EQ(kestrun::TWindowSettings().ScriptCompiler(), "old-compiler");
  kestrun::TWindowSettings().SetScriptCompiler("new-compiler");
  kestrun::TWindowSettings().SetLastModFolder("/mods/tide");
  EXPECT_EQ(kestrun::TWindowSettings().ScriptCompiler(), "new-compiler");
  const std::string file = tmp.Read("settings/Kestrun/Kestrun.ini");
  EXPECT_NE(file.find("ScriptCompiler=new-compiler"), std::string::npos) << file;
  EXPECT_NE(file.find("LastModFolder=/mods/tide"), std::string::npos) << file;
  earlier.remove(QStringLiteral("ScriptCompiler"));
}

TEST_F(MainFormTest, TheLayoutKeepsItsPlacesAtAnySize) {
  WriteIni("[Settings]\nFileExists=1\n");
  WriteDescription();
  const auto form = ShownForm();
  EXPECT_EQ(form->size(), QSize(TMainForm::kDesignWidth, TMainForm::kDesignHeight));
  EXPECT_EQ(form->minimumSize(), QSize(TMainForm::kMinimumWidth, TMainForm::kMinimumHeight));
  for (const QSize size : {QSize(480, 400), QSize(480, 426), QSize(900, 700)}) {
    SCOPED_TRACE(size.width() * 10000 + size.height());
    form->resize(size);
    QCoreApplication::processEvents();
    const QRect panel = form->Panel1().rect();
    const QRect info = form->txtInfo().geometry();
    const QRect quit = form->btnQuit().geometry();
    const QRect start = form->btnContinue().geometry();
    const QRect bevel = form->Bevel1().geometry();
    EXPECT_EQ(info.topLeft(), QPoint(8, 8));
    EXPECT_EQ(panel.right() - info.right(), 8);
    EXPECT_LT(info.bottom(), bevel.top());
    EXPECT_LT(bevel.bottom(), start.top());
    EXPECT_EQ(quit.left(), info.left());
    EXPECT_EQ(start.right(), info.right());
    EXPECT_EQ(start.bottom(), quit.bottom());
    EXPECT_EQ(panel.bottom() - start.bottom(), 8);
    EXPECT_GE(start.width(), 103);
    EXPECT_GE(start.height(), 25);
    EXPECT_GT(form->StatusBar1().geometry().top(), form->Panel1().geometry().bottom());
  }
}

} // namespace
