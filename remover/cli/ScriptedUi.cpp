/*
 * Stands in for the remover's dialogs when no window is there: questions are answered from lists
 * given beforehand, and each exchange is written to the log. Message boxes and file dialogs each
 * take from their own list in the order they are asked, by way of nextAnswer_ and nextPick_, while
 * the folder picker gives one fixed folder. What stays unanswered or unused is kept for the caller
 * to read after the run. Texts shown to the reader are converted from code page 1252 to UTF-8
 * first.
 */
#include "remover/cli/ScriptedUi.h"

#include "common/Cp1252.h"
#include "common/RtfReader.h"
#include "common/Text.h"
#include "remover/app/RichPrompt.h"

#include <cmath>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves this declaration to the program; posix_spawnp below needs it to give the child the
// environment of this process.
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

// UTF-8 text indented, line by line, each line ended.
std::string Indented(const std::string& text) {
  std::string indented;
  size_t start = 0;
  // The comparison includes the end of the text, so an empty text still gives one line and a final
  // line break gives an extra blank one. "a\r\nb" becomes "  a\n  b\n".
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    indented += "  " + line + '\n';
    start = end + 1;
  }
  return indented;
}

} // namespace

// Removes every & from a caption, so "&Yes" is printed and compared as "Yes"; a doubled &&
// disappears as well.
std::string CaptionWithoutMark(const std::string& caption) {
  std::string out;
  for (char c : caption) {
    if (c != '&') out.push_back(c);
  }
  return out;
}

// The answers are taken over, but log and err are kept as references and must outlive this object.
TScriptedUi::TScriptedUi(TScriptedAnswers answers, common::TLogSink& log, std::ostream& err)
    : answers_(std::move(answers)), log_(log), err_(err) {}

// Everything from nextAnswer_ on. An answer that matched no button has already been passed and is
// not listed, but those after it are.
std::vector<std::string> TScriptedUi::UnusedAnswers() const {
  return {answers_.Answers.begin() + static_cast<std::ptrdiff_t>(nextAnswer_), answers_.Answers.end()};
}

std::vector<std::string> TScriptedUi::UnusedPicks() const {
  return {answers_.Picks.begin() + static_cast<std::ptrdiff_t>(nextPick_), answers_.Picks.end()};
}

// Finds the button an answer means, by number from 0 or by caption in any case, and gives -1 for
// none. With two buttons, "1" is the second and "2" gives -1. With equal captions the first one
// wins.
int32_t TScriptedUi::ButtonOf(const std::string& answer, const std::vector<std::string>& captions) {
  const std::string wanted(common::Trim(answer));
  // At most two digits count as a number, which also keeps std::stoi within range; longer ones are
  // compared with the captions.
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
  // Read as the message box reads it, so the printed words are the ones the window shows.
  const std::string text = common::ReadRtf(WrapPromptDocument(box.sPrompt, box.lFontSize)).PlainText();
  // Reads, for example, "[0] Yes (default) [1] No", with the numbers that ButtonOf accepts.
  std::string buttons;
  for (size_t i = 0; i < captions.size(); ++i) {
    buttons += (i == 0 ? "[" : " [") + std::to_string(i) + "] " + common::Cp1252ToUtf8(CaptionWithoutMark(captions[i]));
    if (static_cast<int32_t>(i) == box.DefaultButton_MinusOne) buttons += " (default)";
  }

  int32_t button = -1;
  // The answers are matched to questions by order alone. After one that fits no button the order
  // can't be relied on, so answersStopped_ leaves this and every later box closed rather than
  // giving a question an answer meant for another.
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
  // Counts both a missing answer and one that fits no button; RemoveCommand turns a count above 0
  // into its own exit status unless the outcome takes precedence.
  if (button < 0) ++unanswered_;
  const std::string answer =
      button < 0 ? std::string() : common::Cp1252ToUtf8(CaptionWithoutMark(captions[static_cast<size_t>(button)]));
  log_.Write(common::PrintedLine("question", title,
                                 "--- Question: " + title + '\n' + Indented(text) + "Buttons: " + buttons +
                                     "\nAnswer: " + (button < 0 ? "(closed without a button)" : answer),
                                 {{"text", text}, {"buttons", buttons}, {"answer", answer}}));
  return button;
}

void TScriptedUi::StandardMessageBox(const std::string& title, const std::string& text, TMessageIcon icon) {
  const std::string shownTitle = common::Cp1252ToUtf8(title);
  const std::string shownText = common::Cp1252ToUtf8(text);
  std::string printed = "--- Notice (" + std::string(IconName(icon)) + "): " + shownTitle + '\n' + Indented(shownText);
  // Indented ends its last line, and that line break is dropped here because nothing follows it.
  // In MsgBoxEx it stays, to separate the text from the buttons.
  printed.pop_back();
  common::TLogRecord notice =
      common::PrintedLine("notice", shownTitle, std::move(printed), {{"text", shownText}, {"icon", IconName(icon)}});
  if (icon == TMessageIcon::Critical) notice.Colour = "31";
  log_.Write(notice);
}

void TScriptedUi::LookupNote(const std::string& line) { log_.Write(common::PrintedLine("note", line, "--- " + line)); }

// The folder is not used up: every picker gets the same one. Without a game folder the result is
// empty, which stands for a cancelled picker.
std::string TScriptedUi::PickFolder(const std::string& /*startFolder*/, const std::string& title) {
  const std::string shownTitle = common::Cp1252ToUtf8(title);
  const std::string answer = answers_.GameFolder.value_or("");
  log_.Write(common::PrintedLine(
      "question", shownTitle,
      "--- Folder picker: " + shownTitle + "\nAnswer: " + (answers_.GameFolder ? answer : "(cancelled)"),
      {{"answer", answer}}));
  return answer;
}

TOpenDialogResult TScriptedUi::CommonDialogShowOpen(const std::string& title, const std::string& filter,
                                                    const std::string& startFolder) {
  const std::string shownTitle = common::Cp1252ToUtf8(title);
  // A missing pick counts as a cancelled dialog, not as an unanswered question, so it does not add
  // to unanswered_.
  const bool answered = nextPick_ < answers_.Picks.size();
  const std::string pick = answered ? answers_.Picks[nextPick_++] : std::string();
  log_.Write(common::PrintedLine("question", shownTitle,
                                 "--- Open file: " + shownTitle + " [" + filter + "] in " + startFolder +
                                     "\nAnswer: " + (answered ? pick : "(cancelled)"),
                                 {{"filter", filter}, {"folder", startFolder}, {"answer", pick}}));
  if (!answered) return {};
  return TOpenDialogResult{pick, false};
}

int32_t TScriptedUi::ShellExecuteFile(const std::string& path) {
  constexpr int32_t kOpened = 42;
  constexpr int32_t kNoAssociation = 31;
  // Without OpenDocuments nothing is started, yet the caller is told the document was opened, so a
  // scripted run goes on as if it had been.
  if (!answers_.OpenDocuments) return kOpened;
  pid_t child = 0;
  // Copied into strings of their own because the argument array needs writable characters; both
  // must live until the spawn call returns.
  std::string program = "xdg-open";
  std::string argument = path;
  char* argv[] = {program.data(), argument.data(), nullptr};
  // posix_spawnp returns an error number directly, so anything but 0 means no child was started
  // and there is nothing to wait for.
  if (::posix_spawnp(&child, "xdg-open", nullptr, nullptr, argv, environ) != 0) return kNoAssociation;
  int status = 0;
  // Waits until xdg-open ends, which also collects the child process. A child ended by a signal
  // has no exit code and counts as a failure.
  if (::waitpid(child, &status, 0) < 0 || !WIFEXITED(status)) return kNoAssociation;
  return WEXITSTATUS(status) == 0 ? kOpened : kNoAssociation;
}

// Estimates the width without any font, from an average character width of half the pixel size, or
// 0.55 of it in bold. At 12 points a character is 12 * 96 / 72 = 16 pixels high, so 10 characters
// measure 80 pixels, or 88 in bold.
int32_t TScriptedUi::MeasureTextWidth(const std::string& plainText, const std::string& /*fontName*/, double pointSize,
                                      bool bold) {
  const double averageCharacter = pointSize * 96.0 / 72.0 * (bold ? 0.55 : 0.5);
  return static_cast<int32_t>(std::lround(static_cast<double>(plainText.size()) * averageCharacter));
}

} // namespace unweave
