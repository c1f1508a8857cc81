#pragma once

#include "patcher/engine/PatcherUi.h"
#include "patcher/engine/UKestrun.h"
#include "patcher/engine/UProgressLog.h"
#include "tests/support/TempFolder.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace enginetest {

// Dialogs answered from a script, in order; a dialog with no answer left is cancelled. Every
// request is kept for the test to look at.
class TScriptedDialogs : public kestrun::TPatcherDialogs {
public:
  std::deque<std::optional<std::string>> OpenFileAnswers;
  std::deque<std::string> FolderAnswers;
  std::vector<kestrun::TOpenFileRequest> OpenFileRequests;
  std::vector<kestrun::TFolderRequest> FolderRequests;
  std::vector<std::string> FolderTitles; // the requests' titles, which most tests look at alone

  std::optional<std::string> ExecuteOpenFile(const kestrun::TOpenFileRequest& request) override {
    OpenFileRequests.push_back(request);
    if (OpenFileAnswers.empty()) return std::nullopt;
    std::optional<std::string> answer = OpenFileAnswers.front();
    OpenFileAnswers.pop_front();
    return answer;
  }
  std::string BrowseForFolder(const kestrun::TFolderRequest& request) override {
    FolderRequests.push_back(request);
    FolderTitles.push_back(request.Title);
    if (FolderAnswers.empty()) return {};
    std::string answer = FolderAnswers.front();
    FolderAnswers.pop_front();
    return answer;
  }
};

// A program folder "prog/" with its data folder "prog/kestrundata/" and a game folder "game/", all
// in the test's own temporary folder, and an engine whose two log views are in-memory recorders.
class EngineTest : public testsupport::TempFolderTest {
protected:
  std::string Prog() const { return tmp.Text() + "prog/"; }
  std::string Data() const { return Prog() + "kestrundata/"; }
  std::string Game() const { return tmp.Text() + "game/"; }

  void WriteIni(const std::string& text) const { tmp.Write("prog/kestrundata/changes.ini", text); }
  void WriteData(const std::string& name, const std::string& bytes) const {
    tmp.Write("prog/kestrundata/" + name, bytes);
  }
  void WriteGame(const std::string& relative, const std::string& bytes) const { tmp.Write("game/" + relative, bytes); }

  // A new engine on "changes.ini" (as it stands now) with the recorders as its views.
  kestrun::TKestrun& NewEngine() {
    tmp.MakeFolder("prog/kestrundata");
    engine_ = std::make_unique<kestrun::TKestrun>("changes.ini", dialogs, Prog());
    // The machine's own Steam libraries and Wine prefix never reach a test.
    engine_->FileHandler().SetGameLookupPlaces({});
    engine_->SetRichLog(&rich);
    engine_->SetPlainLog(&plain);
    return *engine_;
  }

  // A new engine on an installer-mode "changes.ini" ([Settings] with InstallerMode=1 and
  // LogLevel=4, then `rest`) whose folder picker answers with the game folder.
  kestrun::TKestrun& NewInstaller(const std::string& rest) {
    WriteIni("[Settings]\nInstallerMode=1\nLogLevel=4\n" + rest);
    dialogs.FolderAnswers = {Game()};
    return NewEngine();
  }

  // The plain form of every line the view in use holds.
  std::vector<std::string> Shown() const {
    const kestrun::TLogRecorder& view = engine_ && engine_->Log().PlaintextLog() ? plain : rich;
    std::vector<std::string> out;
    for (const kestrun::TLogLine& line : view.Lines()) out.push_back(line.PlainText());
    return out;
  }
  // The shown lines from the first one equal to `first` up to the run's summary (status) line.
  std::vector<std::string> ShownUpToSummary(const std::string& first) const {
    const std::vector<std::string> shown = Shown();
    auto from = std::find(shown.begin(), shown.end(), first);
    auto to = std::find_if(from, shown.end(), [](const std::string& l) { return l.rfind(" [STATUS", 0) == 0; });
    return {from, to};
  }
  bool WasShown(const std::string& plainLine) const {
    for (const std::string& line : Shown()) {
      if (line == plainLine) return true;
    }
    return false;
  }

  TScriptedDialogs dialogs;
  kestrun::TLogRecorder rich;
  kestrun::TLogRecorder plain;
  std::unique_ptr<kestrun::TKestrun> engine_;
};

// Plain-text prefixes, to write expected lines briefly.
inline std::string Debug(const std::string& text) { return " [Debug] \t" + text; }
inline std::string Error(const std::string& text) { return " [Error] \t" + text; }
inline std::string Warning(const std::string& text) { return " [Warning] \t" + text; }
inline std::string Install(const std::string& text) { return " [Install] \t" + text; }

} // namespace enginetest
