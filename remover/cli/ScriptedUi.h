#pragma once

// The command line's side of the remover's UI interface: questions are answered from a list given in
// advance, and every question, notice and answer is printed through the command's log.

#include "common/cli/LogSink.h"
#include "remover/app/RemoverUi.h"

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace unweave {

struct TScriptedAnswers {
  // Answers to the questions in the order they come: a button caption without "&" (any letter case) or a
  // 0-based button index.
  std::vector<std::string> Answers;
  // Answers to the open-file dialogs, in order.
  std::vector<std::string> Picks;
  // Answer to the folder picker; without it the picker is cancelled.
  std::optional<std::string> GameFolder;
  // Open documents with the desktop's program (xdg-open); otherwise opening does nothing.
  bool OpenDocuments = false;
};

class TScriptedUi : public TRemoverUi {
public:
  // Questions, notices and answers go to `log`; what went wrong with the answers to `err`.
  TScriptedUi(TScriptedAnswers answers, common::TLogSink& log, std::ostream& err);

  // Prints the question and takes the next answer. A question the list does not answer (or answers with no
  // button of the question) is taken as closed without a button (-1), with a message on `err`; the answers
  // after a mismatch are not used.
  int32_t MsgBoxEx(const TMsgBoxExParams& box) override;
  void StandardMessageBox(const std::string& title, const std::string& text, TMessageIcon icon) override;
  std::string PickFolder(const std::string& startFolder, const std::string& title) override;
  TOpenDialogResult CommonDialogShowOpen(const std::string& title, const std::string& filter,
                                         const std::string& startFolder) override;
  int32_t ShellExecuteFile(const std::string& path) override;
  // An estimate from the character count and size; the command line has no fonts.
  int32_t MeasureTextWidth(const std::string& plainText, const std::string& fontName, double pointSize,
                           bool bold) override;
  void ProcessPendingEvents() override {}
  // Printed as "--- " + the line.
  void LookupNote(const std::string& line) override;

  // Number of questions that were taken as closed because no answer was given for them.
  int UnansweredQuestions() const { return unanswered_; }
  // The answers and open-file answers that no question or dialog took, in their order.
  std::vector<std::string> UnusedAnswers() const;
  std::vector<std::string> UnusedPicks() const;

private:
  // The button an answer names, or -1.
  static int32_t ButtonOf(const std::string& answer, const std::vector<std::string>& captions);

  TScriptedAnswers answers_;
  common::TLogSink& log_;
  std::ostream& err_;
  size_t nextAnswer_ = 0;
  size_t nextPick_ = 0;
  bool answersStopped_ = false;
  int unanswered_ = 0;
};

// Caption without its "&" access mark.
std::string CaptionWithoutMark(const std::string& caption);

} // namespace unweave
