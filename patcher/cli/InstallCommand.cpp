/*
 * Turns the parsed options of the `install` subcommand into one run of the patch engine and one
 * exit status. RegisterInstallCommand binds the options and opens the mod when the command line is
 * parsed, then RunInstall checks the option values, branches off to the undo code for a recovery,
 * or builds a TStartAction and drives it. The engine's questions go to TCommandLineUi, which
 * answers them from the options first and from the terminal second, and records warnings and
 * refusals. What the engine prints and what is asked share one log sink. Once the action returns,
 * EndReason, InstallExitStatus and InstallSummary read the result and the ui's recorded state, so
 * they must run after it.
 */
#include "patcher/cli/InstallCommand.h"

#include "common/CommandLine.h"
#include "common/HostPath.h"
#include "common/RememberedGameFolders.h"
#include "common/Text.h"
#include "common/cli/LogSink.h"
#include "patcher/app/DryRun.h"
#include "patcher/app/StartAction.h"
#include "patcher/cli/KestrunCli.h"
#include "patcher/cli/LogRecords.h"
#include "patcher/cli/ModArgument.h"
#include "patcher/cli/UninstallCommand.h"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <istream>
#include <memory>
#include <ostream>
#include <sstream>
#include <variant>
#include <unistd.h>

namespace kestrun::cli {

namespace {

namespace fs = std::filesystem;

// An empty path stays empty because callers use it for "option not given"; made absolute, it could
// no longer be told from a real folder. Other relative paths are joined to the working folder:
// "games/one" typed in /home/u becomes "/home/u/games/one".
std::string AbsolutePath(const std::string& path) { return path.empty() ? path : fs::absolute(path).string(); }

// A path typed at a terminal with a leading "~" or "~/" standing for $HOME, as a shell reads it.
std::string WithHomeExpanded(std::string_view typed) {
  // With HOME unset or empty there is nothing to put in place of "~", so the text is returned as
  // typed.
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0' || typed.empty() || typed.front() != '~') return std::string(typed);
  // A tilde followed by a name, as in "~bob/games", means another user's home to a shell; it is
  // not looked up here and stays as typed.
  if (typed.size() > 1 && typed[1] != '/') return std::string(typed);
  // Only the tilde is dropped, so the slash after it is kept: with HOME=/home/u, "~/games" becomes
  // "/home/u" + "/games", and "~" alone becomes "/home/u".
  return std::string(home) + std::string(typed.substr(1));
}

// Stands in for the window: each box and question of the engine becomes a line in the sink,
// written with the answer it got, so a log shows what was decided without anyone at the keyboard.
// It holds references to the options, the sink and the terminal, which must outlive it. The last
// warning and the last declined confirmation are kept for EndReason, which reads them when the
// action has returned.
class TCommandLineUi : public TStartActionUi {
public:
  TCommandLineUi(const TInstallOptions& options, common::TLogSink& sink, const TTerminal& terminal)
      : options_(options), sink_(sink), terminal_(terminal), log_(sink) {}

  void ShowWarningBox(const std::string& text) override {
    // A later warning replaces an earlier one, so the reason reported for a run that did not start
    // is the last one shown. Information boxes are not kept, as they do not explain a failure.
    lastNotice_ = text;
    sink_.Write(common::PrintedLine("notice", text, "Warning: " + text));
  }
  void ShowInfoBox(const std::string& text) override {
    sink_.Write(common::PrintedLine("notice", text, "Information: " + text));
  }

  // Three sources in order: --yes, the terminal, then No. Without a terminal the answer has to be
  // No, since a script that left out --yes has not agreed to the changes.
  bool AskYesNo(const std::string& question) override {
    const std::string shown = "Confirm: " + question;
    if (options_.Yes) {
      sink_.Write(common::PrintedLine("question", question, shown + " Yes", {{"answer", "Yes"}}));
      return true;
    }
    if (std::optional<std::string> answer = Ask(shown + " [y/N] ")) {
      // Only "y" and "yes", in any case, accept; an empty line, or the end of the input, which Ask
      // returns as an empty line, declines. The flag is set on both results, so a later acceptance
      // clears an earlier refusal.
      declined_ = !common::EqualsIgnoreCase(*answer, "y") && !common::EqualsIgnoreCase(*answer, "yes");
      return !declined_;
    }
    declined_ = true;
    sink_.Write(common::PrintedLine("question", question, shown + " No (no terminal to ask; --yes answers Yes)",
                                    {{"answer", "No"}}));
    return false;
  }

  // Answered from --reinstall alone, even at an interactive terminal, where no prompt appears.
  // declined_ is left as it is, because this refusal is not the confirmation question that
  // EndReason speaks of.
  bool AskReinstall(const std::string& question) override {
    const char* answer = options_.Reinstall ? "Yes" : "No";
    sink_.Write(common::PrintedLine(
        "question", question,
        "Confirm: " + question + (options_.Reinstall ? " Yes (--reinstall)" : " No (no --reinstall)"),
        {{"answer", answer}}));
    return options_.Reinstall;
  }

  // Recovery is its own command line (--recover), so that a script sees the game put back before it
  // decides to install again.
  bool AskRecoverInterruptedRun(const std::string& question) override {
    // The answer is No whatever the options say: RunInstall handles --recover before it creates
    // this ui, so a run that gets here was not asked to recover.
    sink_.Write(common::PrintedLine("question", question, "Confirm: " + question + " No (--recover puts them back)",
                                    {{"answer", "No"}}));
    return false;
  }

  // The first pick whose name matches, ignoring case, wins, and later picks for the same name have
  // no effect. Without a match the dialog counts as cancelled; nothing is asked at the terminal,
  // and the line written names the --pick that would have answered.
  std::optional<std::string> ExecuteOpenFile(const TOpenFileRequest& request) override {
    for (const std::string& pick : options_.Picks) {
      // Splitting at the first "=" lets the path hold others: "a.tlk=/mods/x=y.tlk" gives the name
      // "a.tlk" and the path "/mods/x=y.tlk". RunInstall has already refused picks without "=", so
      // eq is a valid position here.
      const size_t eq = pick.find('=');
      if (common::EqualsIgnoreCase(pick.substr(0, eq), request.FileName)) {
        const std::string path = AbsolutePath(pick.substr(eq + 1));
        sink_.Write(common::PrintedLine("question", request.Title, request.Title + ' ' + path, {{"answer", path}}));
        return path;
      }
    }
    sink_.Write(common::PrintedLine("question", request.Title,
                                    request.Title + " cancelled (no --pick " + request.FileName + "=PATH)",
                                    {{"answer", ""}}));
    return std::nullopt;
  }

  // Sources in order: --game-folder, the folder the lookup found, the prompt. Whichever gives the
  // answer, it passes through Remembered before it is returned; an empty string means the picker
  // was cancelled.
  std::string BrowseForFolder(const TFolderRequest& request) override {
    // The folder named by the option is handed on without the check the prompt makes, so it is for
    // the engine to accept or refuse it.
    if (options_.GameFolder) {
      const std::string folder = AbsolutePath(*options_.GameFolder);
      sink_.Write(common::PrintedLine("question", request.Title, request.Title + ' ' + folder, {{"answer", folder}}));
      return Remembered(request, folder);
    }
    // The folder found is taken when the mod asks for the lookup, or when there is no terminal to ask.
    if (!request.StartFolder.empty() && (request.TakeFound || !CanAsk())) {
      sink_.Write(
          common::PrintedLine("question", request.Title,
                              request.Title + ' ' + request.StartFolder + " (found in " + request.FoundWhere + ")",
                              {{"answer", request.StartFolder}, {"foundIn", request.FoundWhere}}));
      return Remembered(request, request.StartFolder);
    }
    // Reached with a found folder only if a terminal can be asked and the mod did not ask for the
    // found folder to be taken; the prompt then offers it as the default.
    if (std::optional<std::string> answer = AskGameFolder(request)) return Remembered(request, *answer);
    sink_.Write(common::PrintedLine("question", request.Title, request.Title + " cancelled (no --game-folder)",
                                    {{"answer", ""}}));
    return {};
  }

  TLogView& RichLogView() override { return log_; }
  TLogView& PlainLogView() override { return log_; }
  void RunStarting(bool) override {}
  void StartActionEnded() override {}

  // Why the run did not start or failed, as the window would have shown it.
  std::optional<std::string> LastNotice() const { return lastNotice_; }
  bool Declined() const noexcept { return declined_; }
  const TSinkLogView& Log() const noexcept { return log_; }

private:
  // Tries at the game-folder prompt before the last answer is handed on as it is.
  static constexpr int kGameFolderTries = 3;

  // Both are needed: a default TTerminal has no input stream, and RegisterInstallCommand sets the
  // stream even when the terminal is not interactive.
  bool CanAsk() const { return terminal_.Interactive && terminal_.In != nullptr; }

  // The game folder typed at the terminal, "~" standing for the home folder, an empty line taking the folder
  // offered; a folder that cannot be one is refused with the reason and asked again. Nothing when there is no
  // terminal or the answer is empty with nothing offered.
  std::optional<std::string> AskGameFolder(const TFolderRequest& request) {
    const bool offered = !request.StartFolder.empty();
    const std::string prompt = request.Title + (offered ? " [" + request.StartFolder + "] " : " ");
    std::string folder;
    for (int attempt = 1; attempt <= kGameFolderTries; ++attempt) {
      const std::optional<std::string> answer = Ask(prompt);
      // Ask returns nothing only when there is no terminal. The end of the input arrives as an
      // empty line instead and is handled below, so a closed terminal ends the loop rather than
      // using up the tries.
      if (!answer) return std::nullopt;
      const std::string_view typed = common::Trim(*answer);
      if (typed.empty()) return offered ? std::optional<std::string>(request.StartFolder) : std::nullopt;
      folder = AbsolutePath(WithHomeExpanded(typed));
      const std::optional<std::string> refusal = GameFolderRefusal(folder);
      if (!refusal) return folder;
      // The first two refusals invite another try; the third ends in a plain full stop, since no
      // prompt follows it.
      const std::string text =
          "The folder " + folder + " " + *refusal + (attempt < kGameFolderTries ? "; please try again." : ".");
      sink_.Write(common::PrintedLine("notice", text, text));
    }
    // The engine says why the last answer cannot be used, with its own code.
    return folder;
  }

  // `folder`, after remembering it for the request's game; a file that cannot be written is a notice only.
  std::string Remembered(const TFolderRequest& request, const std::string& folder) {
    if (std::optional<std::string> problem = RememberChosenGameFolder(request, folder))
      sink_.Write(common::PrintedLine("notice", *problem, "Warning: " + *problem));
    return folder;
  }

  // A line typed at the terminal after `prompt`, or nothing when there is no terminal to ask.
  std::optional<std::string> Ask(const std::string& prompt) {
    if (!CanAsk()) return std::nullopt;
    sink_.Prompt(prompt);
    std::string answer;
    // The end of the input counts as an empty line, not as "no terminal": AskYesNo then declines,
    // and AskGameFolder takes the folder offered or cancels.
    if (!std::getline(*terminal_.In, answer)) return std::string();
    return answer;
  }

  // References, not copies: RunInstall creates the sink before the ui, so the ui is destroyed
  // first.
  const TInstallOptions& options_;
  common::TLogSink& sink_;
  const TTerminal& terminal_;
  TSinkLogView log_;
  std::optional<std::string> lastNotice_;
  // True after a confirmation question that was answered No or could not be asked; stays false
  // when none was put.
  bool declined_ = false;
};

// The places the run looks for the game folder in, from the options.
common::TGameLookupPlaces LookupPlaces(const TInstallOptions& options) {
  common::TGameLookupPlaces places = common::TGameLookupPlaces::OfThisUser();
  if (!options.SteamFolders.empty()) {
    // The folders given replace the user's default Steam folders instead of adding to them, so a
    // caller can confine the lookup to the places it names.
    places.SteamFolders.clear();
    for (const std::string& folder : options.SteamFolders) places.SteamFolders.push_back(AbsolutePath(folder));
  }
  if (!options.WinePrefix.empty()) places.WinePrefix = AbsolutePath(options.WinePrefix);
  // Assigned even when empty, unlike the two above, so that a run without a remembered-folders
  // file works with none.
  places.RememberedFile = options.GameFoldersFile;
  return places;
}

// Takes the install option the options name into `action`, or says why the run cannot start: the exit status
// then. A mod without install options, or with its instruction file named, needs none.
std::optional<int> ChooseInstallOption(const TInstallOptions& options, TStartAction& action, common::TLogSink& sink,
                                       std::ostream& err) {
  // Must run before the action's FormShow, because a chosen option changes the action. Problems
  // found while reading the options are printed but do not stop the run by themselves.
  const TInstallOptionList list = ReadInstallOptions(action.DataFolder());
  for (const std::string& problem : list.Problems) err << problem << '\n';
  // Comes before the checks on the choice, so --list-options works with or without an option or a
  // file name, and ends in success even for a mod that has no options.
  if (options.ListOptions) {
    const std::string text = list.Options.empty() ? "This mod has no install options."
                                                  : "Install options (--option ID):\n" + InstallOptionLines(list);
    // The printed form loses the newlines at its end: for "ab\n\n" the last other character is at
    // 1, so the first 2 characters are kept. The record keeps the text whole.
    sink.Write(common::PrintedLine("info", text, text.substr(0, text.find_last_not_of('\n') + 1)));
    return kInstallDone;
  }
  if (!options.Option) {
    // A non-empty file list counts as having named the instruction file, which settles the choice.
    // Otherwise a mod that has options needs one picked, even if it offers just one.
    if (list.Options.empty() || !options.Files.empty()) return std::nullopt;
    err << "This mod can be installed in more than one way: choose one with --option ID:\n" << InstallOptionLines(list);
    return kExitUsage;
  }
  if (!options.Files.empty()) {
    err << "--option and an instruction file name exclude each other" << std::endl;
    return kExitUsage;
  }
  const TInstallOption* option = FindInstallOption(list, *options.Option);
  if (option == nullptr) {
    err << "No install option \"" << *options.Option << "\"; "
        << (list.Options.empty() ? "this mod has none.\n" : "the options are:\n" + InstallOptionLines(list));
    return kExitUsage;
  }
  const std::string chosen = "Install option " + option->Id + ": " + option->Name;
  sink.Write(common::PrintedLine("info", chosen, chosen));
  action.UseInstallOption(*option);
  return std::nullopt;
}

// What the run could not print, told once it is over.
void ReportOutputFailure(const common::TLogSink& output, const TStartResult& result, std::ostream& err) {
  // Called after the last write to the sink, so that a failure in the closing summary is seen too.
  // The message goes to the error stream, as the output is the stream that failed.
  if (!output.Failed()) return;
  const std::string reason = output.FailureReason();
  err << "Standard output could not be written" << (reason.empty() ? "" : " (" + reason + ")")
      << ", so the printed log is incomplete; the run went on to its end";
  if (result.SavedLog) err << " and saved its whole log to " << *result.SavedLog;
  err << '.' << std::endl;
}

// The names go into the summary's "outcome" detail, where scripts may match them. The switch has
// no default, so compilers that check enum switches can point out an outcome added without a name;
// the last return covers values outside the enum.
const char* OutcomeName(TStartOutcome outcome) {
  switch (outcome) {
    case TStartOutcome::NotStarted:
      return "not started";
    case TStartOutcome::Finished:
      return "finished";
    case TStartOutcome::Failed:
      return "failed";
    case TStartOutcome::Refused:
      return "refused";
    case TStartOutcome::AlreadyInstalled:
      return "already installed";
    case TStartOutcome::Interrupted:
      return "interrupted";
  }
  return "failed";
}

// Why a run that did not finish ended so, as the window would have shown it; nothing for a finished run.
std::optional<std::string> EndReason(const TStartResult& result, const TCommandLineUi& ui) {
  // The order decides which reason wins. A failure text carried by the result comes first, then
  // the two outcomes with a fixed hint, ahead of any warning shown on the way, since the hint
  // names the option to use next. After these come the last warning, a declined confirmation and a
  // general sentence.
  if (result.Outcome == TStartOutcome::Finished) return std::nullopt;
  if (result.UnlistedFailure) return result.UnlistedFailure;
  if (result.Outcome == TStartOutcome::AlreadyInstalled) {
    return std::string(
        "This mod is already installed: --reinstall uninstalls it and installs it again; `kestrun-cli "
        "uninstall` takes it out.");
  }
  if (result.Outcome == TStartOutcome::Interrupted) {
    return std::string(
        "The last install of this mod was interrupted: `kestrun-cli install --recover` puts back the "
        "files it changed.");
  }
  if (ui.LastNotice()) return ui.LastNotice();
  if (ui.Declined()) return std::string("The run did not start: the confirmation question was declined.");
  return std::string("The run did not start.");
}

// The closing summary: a finished run's own summary line, or why it did not finish; the counts.
common::TLogSummary InstallSummary(const TStartResult& result, const TCommandLineUi& ui, int status) {
  common::TLogSummary summary;
  const std::optional<std::string> reason = EndReason(result, ui);
  // Used only when the run finished, since a reason takes precedence. It carries the log's own
  // wording and colour, so the summary repeats the line the log ended on.
  const std::optional<TLogLine>& closing = ui.Log().LastStatusLine();
  if (reason) {
    summary.Message = *reason;
    // Bold red as an ANSI colour sequence, the same as for a run ended by an exception.
    summary.Colour = "1;31";
  } else if (closing) {
    summary.Message = closing->Message;
    summary.Text = closing->PlainText();
    summary.Colour = AnsiColourOf(*closing);
  } else {
    // Fallback for a finished run whose log holds no status line: 2 errors and 3 warnings give
    // "The run is finished with 2 errors and 3 warnings."
    summary.Message = "The run is finished with " + std::to_string(result.ErrorCount) + " errors and " +
                      std::to_string(result.WarningCount) + " warnings.";
  }
  // The human log stays as the window shows it: the summary line, or the message of why the run did
  // not finish (a failure outside the four handler classes on standard error). --quiet prints it alone.
  summary.ShownInLog = true;
  summary.Details = {{"outcome", OutcomeName(result.Outcome)}};
  if (result.SavedLog) summary.Details.emplace_back("log", *result.SavedLog);
  summary.Counts = {{"errors", result.ErrorCount}, {"warnings", result.WarningCount}};
  summary.ExitStatus = status;
  return summary;
}

// The dry run: the log as a run prints it, then the changes it would make.
TStartResult DryRun(const TStartAction& action, TStartActionUi& ui, common::TLogSink& sink) {
  const TDryRunResult dryRun = DryRunClick(action, ui);
  // An outcome such as refused or already installed means no patching took place, so there are no
  // changes to list. A failed run goes on, as it may have made changes before it failed. The
  // result is returned either way, and RunInstall reports it and derives the status as for a real
  // run.
  if (dryRun.run.Outcome != TStartOutcome::Finished && dryRun.run.Outcome != TStartOutcome::Failed) {
    return dryRun.run;
  }
  std::string text = "Dry run, nothing has been changed. A run would change no file.";
  if (!dryRun.changes.files.empty()) {
    std::ostringstream summary;
    PrintChangeSummary(dryRun.changes, summary);
    text = "Dry run, nothing has been changed. A run would change:\n" + summary.str();
    // Drops the newline that ends the change summary, as the sink is given lines without one. The
    // sentence put in front keeps the string from being empty here.
    text.pop_back();
  }
  sink.Write(common::PrintedLine("info", text, text));
  return dryRun.run;
}

} // namespace

// The help's counterpart to InstallExitStatus: a status added or changed there needs its line here
// as well.
std::string InstallExitStatusFooter() {
  return common::ExitStatusFooter({
      {kInstallDone, "\"Done. All changes have been applied.\""},
      {kInstallWarnings, "warnings only"},
      {kInstallErrors, "errors"},
      {kInstallFailed, "the run was ended by a failure"},
      {kInstallNotStarted, "the run did not start (instruction file unusable, question declined)"},
      {kInstallRefused,
       "refused: another run of Kestrun or Unweave is working in the program folder or the game folder"},
      {kInstallLogNotSaved, "every change was applied, but the log could not be saved"},
      {kInstallAlreadyInstalled,
       "the mod is already installed (its install journal says so); nothing was changed (see --reinstall)"},
      {kInstallInterrupted, "the last install of the mod was interrupted; nothing was changed (see --recover)"},
      {kExitUsage, "bad usage"},
  });
}

// The outcome decides first; the counts matter only for a finished run, so a failed run with 3
// errors gives kInstallFailed, not kInstallErrors.
int InstallExitStatus(const TStartResult& result) {
  switch (result.Outcome) {
    case TStartOutcome::NotStarted:
      return kInstallNotStarted;
    case TStartOutcome::Refused:
      return kInstallRefused;
    case TStartOutcome::AlreadyInstalled:
      return kInstallAlreadyInstalled;
    case TStartOutcome::Interrupted:
      return kInstallInterrupted;
    case TStartOutcome::Failed:
      return kInstallFailed;
    case TStartOutcome::Finished:
      break;
  }
  // The most serious finding wins: 2 errors and 5 warnings give kInstallErrors. A log that could
  // not be saved shows in the status only when both counts are zero; RunInstall prints that
  // failure in every case.
  if (result.ErrorCount > 0) return kInstallErrors;
  if (result.WarningCount > 0) return kInstallWarnings;
  // Every change is made; only the record of it is missing.
  if (result.LogSaveFailure) return kInstallLogNotSaved;
  return kInstallDone;
}

// Bad option values are refused before the action or the sink exists, so nothing has been touched
// when kExitUsage is returned from these checks.
int RunInstall(const TInstallOptions& options, const std::string& defaultProgramFolder, std::ostream& out,
               std::ostream& err, const TTerminal& terminal) {
  for (const std::string& pick : options.Picks) {
    // "=PATH" has no name to match a dialog by. Reading front() needs no check for an empty
    // string, because finding "=" proves there is a character.
    if (pick.find('=') == std::string::npos || pick.front() == '=') {
      err << "--pick expects NAME=PATH, got \"" << pick << "\"" << std::endl;
      return kExitUsage;
    }
  }
  try {
    // The split result is dropped; the call is made for its exception, so that a command that
    // cannot be split is reported as bad usage now and not in the middle of a run.
    common::SplitCommandLine(options.ScriptCompiler);
  } catch (const common::ECommandLineError& failure) {
    err << "--script-compiler: " << failure.what() << std::endl;
    return kExitUsage;
  }

  // Recovery goes to the undo code with the scope of the unfinished run and returns its status; no
  // action, ui or sink is created here. If both excluded options are given, the message names
  // --dry-run.
  if (options.Recover) {
    if (options.Reinstall || options.DryRun) {
      err << "--recover excludes " << (options.DryRun ? "--dry-run" : "--reinstall") << std::endl;
      return kExitUsage;
    }
    TJournalOptions recovery;
    recovery.ProgramFolder = options.ProgramFolder.empty() ? defaultProgramFolder : options.ProgramFolder;
    recovery.GameFolder = options.GameFolder;
    recovery.DataFolder = options.DataFolder;
    recovery.Option = options.Option;
    recovery.InstructionFile = CommandLineNames(options.Files).InstructionFileName;
    recovery.LookupPlaces = LookupPlaces(options);
    recovery.Output = options.Output;
    recovery.OutputIsTerminal = terminal.OutputIsTerminal;
    return RunUndo(recovery, TUndoScope::UnfinishedRun, out, err);
  }

  const TCommandLineNames names = CommandLineNames(options.Files);
  // The program folder falls back to the default before it is made absolute. The data folder stays
  // empty when not given, which selects the one inside the program folder.
  TStartAction action(AbsolutePath(options.ProgramFolder.empty() ? defaultProgramFolder : options.ProgramFolder),
                      names.InstructionFileName, names.DescriptionFileName, AbsolutePath(options.DataFolder));
  action.SetScriptCompiler({.CommandLine = options.ScriptCompiler});
  action.SetGameLookupPlaces(LookupPlaces(options));
  const std::unique_ptr<common::TLogSink> sink =
      common::MakeLogSink(common::ResolveOutputOptions(options.Output, terminal.OutputIsTerminal), out);
  TCommandLineUi ui(options, *sink, terminal);
  try {
    // A status here means the options were listed or the choice was bad usage; both return without
    // a closing summary, since no run took place.
    if (const std::optional<int> status = ChooseInstallOption(options, action, *sink, err)) return *status;
    TStartResult result;
    // The window's start button is disabled when the instruction file or the description is missing.
    if (action.FormShow(ui).StartEnabled) {
      // When the start button is disabled, the result keeps its initial values and goes through
      // the same reporting as a run that was started.
      result = options.DryRun ? DryRun(action, ui, *sink) : action.BtnContinueClick(ui);
    }
    if (result.SavedLog)
      sink->Write(common::PrintedLine("info", "Log saved to " + *result.SavedLog, "Log saved to " + *result.SavedLog));
    if (const std::optional<std::string> reason = EndReason(result, ui)) err << *reason << std::endl;
    if (result.LogSaveFailure) err << *result.LogSaveFailure << std::endl;
    const int status = InstallExitStatus(result);
    // The summary is written after the other log lines, so that it closes the log; the check for
    // output failures follows it.
    sink->Summarize(InstallSummary(result, ui, status));
    ReportOutputFailure(*sink, result, err);
    return status;
  } catch (const std::exception& failure) {
    err << failure.what() << std::endl;
    // An exception gets a closing summary too, so a reader of the log still finds an outcome and
    // an exit status at its end. The counts are left out, as no result came back.
    common::TLogSummary summary;
    summary.Message = failure.what();
    summary.Colour = "1;31";
    summary.ShownInLog = true;
    summary.Details = {{"outcome", OutcomeName(TStartOutcome::Failed)}};
    summary.ExitStatus = kInstallFailed;
    sink->Summarize(summary);
    return kInstallFailed;
  }
}

// CLI11 writes the parsed values into variables bound here, after this function has returned, so
// they live in shared pointers that the callback copies. `context` is captured by reference and
// must outlive the parsing.
void RegisterInstallCommand(CLI::App& app, CommandContext& context) {
  auto options = std::make_shared<TInstallOptions>();
  // Bound apart from the options because GameFolder is optional: the callback copies the text only
  // if the option was given, which keeps "not given" distinct from an empty value. The install
  // option and the two positionals are treated the same way.
  auto gameFolder = std::make_shared<std::string>();
  CLI::App* command = app.add_subcommand(
      "install", "Run the patch engine as the window's start button does, the log printed as it is written.");
  command->add_option("--program-folder", options->ProgramFolder,
                      "The folder that receives \"backup\" and the log (default: the folder that holds the mod's "
                      "data folder)");
  CLI::Option* game = command->add_option(
      "--game-folder", *gameFolder,
      "The answer to the game-folder picker (without it: the folder found in Steam or a Wine prefix, taken when "
      "the instruction file sets LookupGameFolder=1 or no terminal can be asked, else offered at the prompt)");
  // One value per --pick, so that the instruction file after it stays a file name.
  command
      ->add_option("--pick", options->Picks,
                   "NAME=PATH: the answer to the open-file dialog asked for file NAME (repeatable)")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  command->add_option("--data-folder", options->DataFolder,
                      "The mod's data folder, of any name, holding its instruction file (default: \"kestrundata\" "
                      "in the program folder); backups and the log still go to the program folder");
  auto option = std::make_shared<std::string>();
  CLI::Option* optionOption =
      command->add_option("--option", *option, "The install option to install, by its ID in namespaces.ini");
  command->add_flag("--list-options", options->ListOptions, "Print the mod's install options and exit");
  command
      ->add_option("--steam-folder", options->SteamFolders,
                   "A Steam client's folder whose libraries (and their Proton prefixes) are looked in for the game "
                   "folder (repeatable; default: ~/.steam/steam, ~/.local/share/Steam and the Flatpak client's)")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  command->add_option("--wine-prefix", options->WinePrefix,
                      "The Wine prefix whose registry is looked in for the game folder when the instruction file "
                      "asks (default: $WINEPREFIX, else ~/.wine)");
  command->add_flag("--yes", options->Yes, "Answer Yes to the confirmation question");
  command->add_flag("--reinstall", options->Reinstall,
                    "When the mod's install journal (in the game folder's \".kestrun\") shows it installed: uninstall "
                    "it, then install it again");
  command->add_flag("--recover", options->Recover,
                    "Put back the files an interrupted install of the mod changed, then stop (installs nothing)");
  command->add_flag(
      "--dry-run", options->DryRun,
      "Run against the game folder without changing anything there or in the program folder (every write "
      "stays in a scratch folder, a reinstall's uninstall too), then print every change a run would make");
  common::AddOutputOptions(*command, options->Output);
  command->add_option("--script-compiler", options->ScriptCompiler,
                      "'CMD ARGS': the command that compiles the mod's scripts, split like a shell line and run "
                      "without a shell; {in} and {out} stand for the processed source and the compiled script to "
                      "write, and a program alone is given both");
  // Two single positionals rather than one list of up to two: a positional still waiting for its
  // value is what lets "--" before the file names end the options.
  auto instructions = std::make_shared<std::string>();
  auto description = std::make_shared<std::string>();
  CLI::Option* instructionsOption =
      command->add_option("MOD", *instructions,
                          "The mod: its folder as published, its data folder, its instruction file or its .zip, .7z "
                          "or .rar archive (unpacked into a scratch folder; backups and the log then go to "
                          "~/.local/share/kestrun/mods/NAME); a plain name is an instruction file inside the data "
                          "folder (default: the mod in the working folder)");
  CLI::Option* descriptionOption =
      command->add_option("DESCRIPTION.rtf", *description, "The mod's description, a name inside the data folder");
  command->footer(InstallExitStatusFooter() +
                  "\nOutput that cannot be written (a closed pipe) does not stop the run; it is reported on standard "
                  "error at the end and leaves the status as it is.");
  command->callback([options, gameFolder, game, option, optionOption, instructions, instructionsOption, description,
                     descriptionOption, &context] {
    if (game->count() > 0) options->GameFolder = *gameFolder;
    if (optionOption->count() > 0) options->Option = *option;
    const std::variant<TCommandLineMod, int> mod = OpenModOfCommand(
        "install", instructionsOption->count() > 0 ? std::optional<std::string>(*instructions) : std::nullopt,
        {options->ProgramFolder, options->DataFolder}, kInstallNotStarted, context.err);
    // The int alternative is an exit status: the mod could not be opened, so it is stored and
    // nothing runs.
    if (const int* status = std::get_if<int>(&mod)) {
      context.status = *status;
      return;
    }
    const TCommandLineMod& opened = std::get<TCommandLineMod>(mod);
    // Files is read by position, instruction file first. With only a description given, the
    // default instruction file name is put in front, so "info.rtf" becomes the second entry and is
    // not taken for the instruction file. ChooseInstallOption treats the list as naming a file in
    // that case too.
    if (opened.InstructionFile || descriptionOption->count() > 0) {
      options->Files.push_back(opened.InstructionFile.value_or(TCommandLineNames{}.InstructionFileName));
    }
    if (descriptionOption->count() > 0) options->Files.push_back(*description);
    // Questions are asked only on the process's own terminal, never through an in-process stream.
    const bool processOutput = &context.out == &std::cout;
    TTerminal terminal;
    terminal.OutputIsTerminal = processOutput && ::isatty(STDOUT_FILENO) == 1;
    // Depends on standard input being a terminal and on the context writing to std::cout; standard
    // output itself may be redirected, which only OutputIsTerminal reflects.
    terminal.Interactive = processOutput && ::isatty(STDIN_FILENO) == 1;
    terminal.In = &std::cin;
    if (terminal.Interactive) options->GameFoldersFile = common::TRememberedGameFolders::DefaultFile().string();
    context.status = RunInstall(*options, DefaultProgramFolder(), context.out, context.err, terminal);
  });
}

} // namespace kestrun::cli
