/*
 * Stands in for the window when a start action is tested without Qt. The test fills the answer
 * queues before the click; the action then calls the overrides, which take one answer each from
 * the front and record what was shown. The two log recorders keep the lines of the run, to be
 * compared with the saved log.
 */
#pragma once

#include "patcher/app/StartAction.h"
#include "patcher/engine/UProgressLog.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace patcherapptest {

// The window, scripted: every box and question is recorded; questions, the folder picker and the
// open-file dialog take the scripted answers in order (none left: No, cancelled).
class ScriptedWindow : public kestrun::TStartActionUi {
public:
  // `events` keeps the order of run starts and ends; boxes and questions are not entered in it,
  // only in their own lists.
  std::vector<std::string> warnings, infos, questions, events;
  std::deque<bool> answers;
  std::deque<std::string> folders;
  std::deque<std::string> files;
  kestrun::TLogRecorder rich, plain;

  void ShowWarningBox(const std::string& text) override { warnings.push_back(text); }
  void ShowInfoBox(const std::string& text) override { infos.push_back(text); }
  bool AskYesNo(const std::string& question) override {
    questions.push_back(question);
    // With {true, false} the first question gets Yes, the second No, and later ones No as well.
    bool answer = !answers.empty() && answers.front();
    if (!answers.empty()) answers.pop_front();
    return answer;
  }
  std::optional<std::string> ExecuteOpenFile(const kestrun::TOpenFileRequest&) override {
    if (files.empty()) return std::nullopt;
    std::string file = files.front();
    files.pop_front();
    return file;
  }
  std::string BrowseForFolder(const kestrun::TFolderRequest&) override {
    // An empty string is how a cancelled folder picker answers.
    if (folders.empty()) return {};
    std::string folder = folders.front();
    folders.pop_front();
    return folder;
  }
  kestrun::TLogView& RichLogView() override { return rich; }
  kestrun::TLogView& PlainLogView() override { return plain; }
  void RunStarting(bool showPlainLog) override { events.push_back(showPlainLog ? "start plain" : "start rich"); }
  void StartActionEnded() override { events.push_back("ended"); }
};

} // namespace patcherapptest
