#pragma once

// What the window's tests share: the window with its dialogs scripted, the lines its log views show,
// and a fixture that writes a mod into the test's folder.

#include "patcher/app/window/UMainForm.h"

#include "common/RtfReader.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TlkBuilder.h"

#include <QColor>
#include <QSettings>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mainformtest {

using kestrun::TMainForm;
using Strings = std::vector<std::string>;

inline constexpr const char* kDescription =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red0\\green0\\blue128;}"
    "\\f0\\fs24\\cf1\\b Blade of Dawn\\b0\\par\\cf0\\fs20 Adds a sword to the smith.\\par}";
inline constexpr const char* kDescriptionText = "Blade of Dawn\nAdds a sword to the smith.";
inline constexpr const char* kDefaultQuestion =
    "This will start patching the necessary game files. Do you want to do this?";
inline constexpr const char* kQuitQuestion = "Are you sure you wish to quit?";
inline constexpr const char* kPatcherFinished =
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

inline std::vector<ShownLine> RichLines(const kestrun::TLogWidget& view) {
  std::vector<ShownLine> lines;
  for (int row = 0; row < view.LineCount(); ++row) {
    const kestrun::TLogWidget::TShownLine& line = view.Line(row);
    lines.push_back({line.Text, line.Colour, line.Bold});
  }
  return lines;
}

// A log view's lines, one per text line.
inline std::string LogText(const kestrun::TLogWidget& view) {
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

inline std::string Text(const QTextBrowser& view) { return view.toPlainText().toStdString(); }

} // namespace mainformtest
