#pragma once

// Scripted stand-ins for the remover's UI and registry, and a fixture that builds a program folder and a game
// folder for a test.

#include "common/GameLookup.h"
#include "remover/app/RemovalRun.h"
#include "remover/app/RemoverUi.h"
#include "remover/app/UninstallData.h"
#include "tests/support/TempFolder.h"

#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace removertest {

namespace fs = std::filesystem;

inline constexpr int32_t kYes = 0;
inline constexpr int32_t kNo = 1;
inline constexpr int32_t kClosed = -1;

struct TNotice {
  std::string Title, Text;
  unweave::TMessageIcon Icon;
};

class TFakeUi : public unweave::TRemoverUi {
public:
  std::deque<int32_t> Answers;                  // MsgBoxEx results in order; none left: closed (-1)
  std::deque<unweave::TOpenDialogResult> Picks; // open-file dialog results; none left: cancelled
  std::deque<std::string> Folders;              // folder picker results; none left: cancelled
  int32_t ShellResult = 42;

  std::vector<unweave::TMsgBoxExParams> Boxes; // every MsgBoxEx call in order
  std::vector<TNotice> Notices;
  std::vector<std::string> PickerTitles;
  std::vector<std::string> OpenDialogs; // title + "|" + filter + "|" + start folder
  std::vector<std::string> Opened;
  std::string LastMeasured;
  double LastMeasuredSize = 0;
  bool LastMeasuredBold = false;
  std::string LastMeasuredFont;

  int32_t MsgBoxEx(const unweave::TMsgBoxExParams& box) override {
    Boxes.push_back(box);
    if (Answers.empty()) return kClosed;
    const int32_t answer = Answers.front();
    Answers.pop_front();
    return answer;
  }
  void StandardMessageBox(const std::string& title, const std::string& text, unweave::TMessageIcon icon) override {
    Notices.push_back({title, text, icon});
  }
  std::string PickFolder(const std::string&, const std::string& title) override {
    PickerTitles.push_back(title);
    if (Folders.empty()) return {};
    std::string folder = Folders.front();
    Folders.pop_front();
    return folder;
  }
  unweave::TOpenDialogResult CommonDialogShowOpen(const std::string& title, const std::string& filter,
                                                  const std::string& start) override {
    OpenDialogs.push_back(title + "|" + filter + "|" + start);
    if (Picks.empty()) return {};
    unweave::TOpenDialogResult pick = Picks.front();
    Picks.pop_front();
    return pick;
  }
  int32_t ShellExecuteFile(const std::string& path) override {
    Opened.push_back(path);
    return ShellResult;
  }
  int32_t MeasureTextWidth(const std::string& text, const std::string& font, double size, bool bold) override {
    LastMeasured = text;
    LastMeasuredFont = font;
    LastMeasuredSize = size;
    LastMeasuredBold = bold;
    return static_cast<int32_t>(text.size()) * 7;
  }
  void ProcessPendingEvents() override {}

  std::vector<std::string> Titles() const {
    std::vector<std::string> titles;
    for (const unweave::TMsgBoxExParams& box : Boxes) titles.push_back(box.sTitle);
    return titles;
  }
};

class TFakeRegistry : public common::TRegistryReader {
public:
  std::map<std::string, std::string> Paths; // key path -> folder
  std::vector<std::string> Asked;
  std::string ReadRegistryString(std::string_view key, std::string_view value) override {
    Asked.push_back(std::string(key) + "|" + std::string(value));
    auto it = Paths.find(std::string(key));
    return it == Paths.end() ? std::string() : it->second;
  }
};

// Lines joined with CR LF, each line ended.
inline std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// A program folder "prog" and a game folder "game" (with a valid talk table) in a fresh temporary folder.
class RemoverFixture : public testsupport::TempFolderTest {
protected:
  fs::path Prog() const { return tmp.Path() / "prog"; }
  fs::path Game() const { return tmp.Path() / "game"; }

  void SetUp() override {
    tmp.MakeFolder("prog");
    tmp.Write("game/dialog.tlk", std::string("TLK V3.0") + std::string(12, '\0'));
  }
  void WriteIni(const std::vector<std::string>& lines) const {
    tmp.Write("prog/uninstall/uninstall_data.ini", CrLfLines(lines));
  }
  void GameFile(const std::string& relative, const std::string& bytes = "data") const {
    tmp.Write("game/" + relative, bytes);
  }
  bool GameHas(const std::string& relative) const { return tmp.Exists("game/" + relative); }
  // The registry names the game folder for both games.
  void RegisterGame() {
    registry.Paths[std::string(common::kFirstGameKey)] = Game().string();
    registry.Paths[std::string(common::kSecondGameKey)] = Game().string();
  }
  unweave::TLoadResult Load() { return unweave::LoadUninstallData(Prog(), ui); }
  // Loads, then runs with the scripted answers; the report text is left in `report`.
  unweave::TRunOutcome Run(std::deque<int32_t> answers) {
    loaded = Load();
    EXPECT_FALSE(loaded.Data.InstructionsBroken);
    ui.Answers = std::move(answers);
    unweave::TRemovalRun run(loaded.Data, ui, registry, steam, Prog());
    const unweave::TRunOutcome outcome = run.cmdRemoveMod_Click();
    report = run.Report().Report;
    errors = run.Report().ErrorCount;
    notFound = run.Report().NotFoundCount;
    return outcome;
  }
  // The report's lines (without CR LF) that contain `part`, in order.
  std::vector<std::string> ReportLines(const std::string& part) const {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < report.size()) {
      size_t cut = report.find("\r\n", at);
      if (cut == std::string::npos) cut = report.size();
      std::string line = report.substr(at, cut - at);
      if (line.find(part) != std::string::npos) lines.push_back(std::move(line));
      at = cut + 2;
    }
    return lines;
  }

  TFakeUi ui;
  TFakeRegistry registry;
  // No Steam library unless a test names one.
  common::TSteamLibraries steam{{}};
  unweave::TLoadResult loaded;
  std::string report;
  int32_t errors = 0;
  int32_t notFound = 0;
};

} // namespace removertest
