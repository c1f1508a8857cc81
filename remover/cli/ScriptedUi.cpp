#include "remover/cli/ScriptedUi.h"

#include "common/Cp1252.h"
#include "common/RtfReader.h"
#include "common/Text.h"
#include "remover/app/RichPrompt.h"

#include <cmath>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace unweave {

namespace {

const char* IconName(TMessageIcon icon) {
  switch (icon) {
    case TMessageIcon::Information:
      return "information";
    case TMessageIcon::Exclamation:
      return "exclamation";
    case TMessageIcon::Critical:
      return "critical";
  }
  return "information";
}

} // namespace

std::string CaptionWithoutMark(const std::string& caption) {
  std::string out;
  for (char c : caption) {
    if (c != '&') out.push_back(c);
  }
  return out;
}

TScriptedUi::TScriptedUi(TScriptedAnswers answers, std::ostream& out, std::ostream& err)
    : answers_(std::move(answers)), out_(out), err_(err) {}

std::vector<std::string> TScriptedUi::UnusedAnswers() const {
  return {answers_.Answers.begin() + static_cast<std::ptrdiff_t>(nextAnswer_), answers_.Answers.end()};
}

std::vector<std::string> TScriptedUi::UnusedPicks() const {
  return {answers_.Picks.begin() + static_cast<std::ptrdiff_t>(nextPick_), answers_.Picks.end()};
}

void TScriptedUi::PrintText(const std::string& text) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out_ << "  " << line << '\n';
    start = end + 1;
  }
}

int32_t TScriptedUi::ButtonOf(const std::string& answer, const std::vector<std::string>& captions) {
  const std::string wanted(common::Trim(answer));
  if (common::IsDigits(wanted) && wanted.size() <= 2) {
    const int index = std::stoi(wanted);
    return index < static_cast<int>(captions.size()) ? index : -1;
  }
  for (size_t i = 0; i < captions.size(); ++i) {
    if (common::EqualsIgnoreCase(CaptionWithoutMark(captions[i]), wanted)) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t TScriptedUi::MsgBoxEx(const TMsgBoxExParams& box) {
  const std::vector<std::string> captions = box.ShownButtonTexts();
  const std::string title = common::Cp1252ToUtf8(box.sTitle);
  out_ << "--- Question: " << title << '\n';
  // Read as the message box reads it, so the printed words are the ones the window shows.
  PrintText(common::ReadRtf(WrapPromptDocument(box.sPrompt, box.lFontSize)).PlainText());
  out_ << "Buttons:";
  for (size_t i = 0; i < captions.size(); ++i) {
    out_ << " [" << i << "] " << common::Cp1252ToUtf8(CaptionWithoutMark(captions[i]));
    if (static_cast<int32_t>(i) == box.DefaultButton_MinusOne) out_ << " (default)";
  }
  out_ << '\n';

  int32_t button = -1;
  if (!answersStopped_ && nextAnswer_ < answers_.Answers.size()) {
    const std::string& answer = answers_.Answers[nextAnswer_++];
    button = ButtonOf(answer, captions);
    if (button < 0) {
      answersStopped_ = true;
      err_ << "unweave-cli: the answer \"" << answer << "\" names no button of the question \"" << title
           << "\"; the box is taken as closed and no further answers are used\n";
    }
  } else {
    err_ << "unweave-cli: no answer was given for the question \"" << title
         << "\"; the box is taken as closed without a button\n";
  }
  if (button < 0) {
    ++unanswered_;
    out_ << "Answer: (closed without a button)\n";
  } else {
    out_ << "Answer: " << common::Cp1252ToUtf8(CaptionWithoutMark(captions[static_cast<size_t>(button)])) << '\n';
  }
  return button;
}

void TScriptedUi::StandardMessageBox(const std::string& title, const std::string& text, TMessageIcon icon) {
  out_ << "--- Notice (" << IconName(icon) << "): " << common::Cp1252ToUtf8(title) << '\n';
  PrintText(common::Cp1252ToUtf8(text));
}

void TScriptedUi::LookupNote(const std::string& line) { out_ << "--- " << line << '\n'; }

std::string TScriptedUi::PickFolder(const std::string& /*startFolder*/, const std::string& title) {
  out_ << "--- Folder picker: " << common::Cp1252ToUtf8(title) << '\n';
  if (!answers_.GameFolder) {
    out_ << "Answer: (cancelled)\n";
    return {};
  }
  out_ << "Answer: " << *answers_.GameFolder << '\n';
  return *answers_.GameFolder;
}

TOpenDialogResult TScriptedUi::CommonDialogShowOpen(const std::string& title, const std::string& filter,
                                                    const std::string& startFolder) {
  out_ << "--- Open file: " << common::Cp1252ToUtf8(title) << " [" << filter << "] in " << startFolder << '\n';
  if (nextPick_ >= answers_.Picks.size()) {
    out_ << "Answer: (cancelled)\n";
    return {};
  }
  const std::string& pick = answers_.Picks[nextPick_++];
  out_ << "Answer: " << pick << '\n';
  return TOpenDialogResult{pick, false};
}

int32_t TScriptedUi::ShellExecuteFile(const std::string& path) {
  constexpr int32_t kOpened = 42;
  constexpr int32_t kNoAssociation = 31;
  if (!answers_.OpenDocuments) return kOpened;
  pid_t child = 0;
  std::string program = "xdg-open";
  std::string argument = path;
  char* argv[] = {program.data(), argument.data(), nullptr};
  if (::posix_spawnp(&child, "xdg-open", nullptr, nullptr, argv, environ) != 0) return kNoAssociation;
  int status = 0;
  if (::waitpid(child, &status, 0) < 0 || !WIFEXITED(status)) return kNoAssociation;
  return WEXITSTATUS(status) == 0 ? kOpened : kNoAssociation;
}

int32_t TScriptedUi::MeasureTextWidth(const std::string& plainText, const std::string& /*fontName*/, double pointSize,
                                      bool bold) {
  const double averageCharacter = pointSize * 96.0 / 72.0 * (bold ? 0.55 : 0.5);
  return static_cast<int32_t>(std::lround(static_cast<double>(plainText.size()) * averageCharacter));
}

} // namespace unweave
