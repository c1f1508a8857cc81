/*
 * Runs a removal from the command line, with scripted answers in place of dialogs. RemoveCommand
 * sets up the log, the scripted UI and the lookups for the game folder, loads the instructions,
 * and passes them all to a TRemovalRun. The outcome, the report's counts and the number of
 * unanswered questions then become one exit status, from which the closing summary is made. Broken
 * instructions end the command before a run is created.
 */
#include "remover/cli/RemoveCommand.h"

#include "common/GameLookup.h"
#include "common/HostPath.h"
#include "remover/app/RemovalRun.h"
#include "remover/app/UninstallData.h"
#include "remover/cli/ExitStatus.h"

#include <memory>

namespace unweave {

namespace {

// With --game-folder the registry is not read: the folder given is the folder used, on every machine alike.
class TRegistryNotRead : public common::TRegistryReader {
public:
  // Keeps a reference, so the log must outlive this reader; RemoveCommand creates the log first
  // for that reason.
  explicit TRegistryNotRead(common::TLogSink& log) : log_(log) {}
  // Every lookup gets an empty string, whichever key is asked for, and leaves one note in the log.
  std::string ReadRegistryString(std::string_view /*keyPath*/, std::string_view /*valueName*/) override {
    const std::string line = "--- Registry not read: the game folder given with --game-folder is used";
    log_.Write(common::PrintedLine("note", line, line));
    return {};
  }

private:
  common::TLogSink& log_;
};

// A given game folder wins over a given Wine prefix, which in turn wins over the default prefix.
std::unique_ptr<common::TRegistryReader> RegistryFor(const TRemoveOptions& options, common::TLogSink& log) {
  if (options.Answers.GameFolder) return std::make_unique<TRegistryNotRead>(log);
  return std::make_unique<common::TWineRegistry>(
      options.WinePrefix.empty() ? common::TWineRegistry::DefaultPrefix() : std::filesystem::path(options.WinePrefix));
}

// Same order of choice as RegistryFor: a given game folder leaves no Steam folders to search, then
// the listed folders count, then those of this user.
common::TSteamLibraries SteamFor(const TRemoveOptions& options) {
  if (options.Answers.GameFolder) return common::TSteamLibraries({});
  if (options.SteamFolders.empty())
    return common::TSteamLibraries(common::TGameLookupPlaces::OfThisUser().SteamFolders);
  std::vector<std::filesystem::path> folders;
  for (const std::string& folder : options.SteamFolders) folders.push_back(common::AbsolutePath(folder));
  return common::TSteamLibraries(std::move(folders));
}

// Prints nothing for an empty list. The answers Yes and 2 left over give: unweave-cli: answers not
// used: "Yes", "2"
void ReportUnused(const char* what, const std::vector<std::string>& unused, std::ostream& err) {
  if (unused.empty()) return;
  err << "unweave-cli: " << what << " not used:";
  for (size_t i = 0; i < unused.size(); ++i) err << (i == 0 ? " \"" : ", \"") << unused[i] << '"';
  err << '\n';
}

const char* OutcomeName(TRunOutcome outcome) {
  switch (outcome) {
    case TRunOutcome::Declined:
      return "declined";
    case TRunOutcome::EndedWithoutReport:
      return "ended without a report";
    case TRunOutcome::ReportWritten:
      return "report written";
    case TRunOutcome::EndedAfterRemovalBegan:
      return "ended after the removal began";
    case TRunOutcome::Refused:
      return "refused";
  }
  // Reached only by a value outside the cases above; it keeps the function from ending without a
  // result.
  return "ended without a report";
}

// The exit status of a run that got past loading.
int ExitStatusOf(const TRemovalRun& run, TRunOutcome outcome, bool unanswered) {
  // These two outcomes say what happened to the folders, so they come before any unanswered
  // question.
  if (outcome == TRunOutcome::EndedAfterRemovalBegan) return kExitEndedAfterRemovalBegan;
  if (outcome == TRunOutcome::Refused) return kExitFolderInUse;
  if (outcome != TRunOutcome::ReportWritten) return unanswered ? kExitUnanswered : kExitNoReport;
  // An unanswered question outranks the counts: a report with 3 errors gives kExitUnanswered if a
  // box was left open, else kExitErrors. Errors in turn outrank missing files, so 3 errors and 2
  // missing files also give kExitErrors.
  if (unanswered) return kExitUnanswered;
  if (run.Report().ErrorCount > 0) return kExitErrors;
  return run.Report().NotFoundCount > 0 ? kExitFilesNotFound : kExitClean;
}

// The closing summary of a run that got past loading: the counts and the report, or why there is none.
common::TLogSummary Summary(const TRemovalRun& run, TRunOutcome outcome, int status) {
  common::TLogSummary summary;
  summary.Details = {{"outcome", OutcomeName(outcome)}};
  summary.ExitStatus = status;
  // Red unless the status below is clean or only reports missing files; a written report with an
  // unanswered question therefore stays red.
  summary.Colour = "1;31";
  if (outcome == TRunOutcome::ReportWritten) {
    const TRemovalReport& report = run.Report();
    summary.Message =
        std::to_string(report.ErrorCount) + " errors, " + std::to_string(report.NotFoundCount) + " files not found.";
    summary.Text = summary.Message + "\nReport: " + run.ReportPath().string();
    summary.Details.emplace_back("report", run.ReportPath().string());
    summary.Counts = {{"errors", report.ErrorCount}, {"notFound", report.NotFoundCount}};
    if (status == kExitClean) summary.Colour = "1;32";
    if (status == kExitFilesNotFound) summary.Colour = "1;33";
  } else if (outcome == TRunOutcome::EndedAfterRemovalBegan) {
    summary.Message = "The removal ended without a report after it had begun; files may have been changed.";
  } else if (outcome == TRunOutcome::Refused) {
    summary.Message = "Refused: Kestrun or another removal is working in the folders; nothing was changed.";
  } else {
    summary.Message = outcome == TRunOutcome::Declined ? "Removal declined; nothing was changed."
                                                       : "The removal ended without a report.";
  }
  return summary;
}

} // namespace

// The objects are declared in order of need: the log is used by the UI and the registry reader,
// and all of them by the run, so each is destroyed after those that refer to it.
int RemoveCommand(const TRemoveOptions& options, std::ostream& out, std::ostream& err) {
  const std::unique_ptr<common::TLogSink> log =
      common::MakeLogSink(common::ResolveOutputOptions(options.Output, options.OutputIsTerminal), out);
  TScriptedUi ui(options.Answers, *log, err);
  const std::unique_ptr<common::TRegistryReader> registry = RegistryFor(options, *log);
  const common::TSteamLibraries steam = SteamFor(options);
  // Uses the same scripted UI as the run, so questions asked while loading take answers from the
  // front of the same list.
  TLoadResult loaded = LoadUninstallData(options.ProgramFolder, ui);
  if (loaded.Data.InstructionsBroken) {
    const std::string reason = "the instruction file is missing or broken; nothing was removed";
    err << "unweave-cli: " << reason << '\n';
    common::TLogSummary summary;
    summary.Message = "The instruction file is missing or broken; nothing was removed.";
    summary.Colour = "1;31";
    summary.ShownInLog = true; // on standard error, as always
    summary.Details = {{"outcome", "instruction file broken"}};
    summary.ExitStatus = kExitBrokenInstructions;
    log->Summarize(summary);
    return kExitBrokenInstructions;
  }
  TRemovalRun run(loaded.Data, ui, *registry, steam, options.ProgramFolder);
  const TRunOutcome outcome = run.cmdRemoveMod_Click();
  // Logged whatever the outcome, provided the run got as far as a game folder.
  if (!run.GamePath().empty()) {
    const std::string line = "Game folder: " + run.GamePath().string();
    log->Write(common::PrintedLine("info", line, line));
  }
  // Asked only after the run, when no further question can take an answer.
  ReportUnused("answers", ui.UnusedAnswers(), err);
  ReportUnused("--pick answers", ui.UnusedPicks(), err);
  // Worked out before the summary, which carries the status and picks its colour by it.
  const int status = ExitStatusOf(run, outcome, ui.UnansweredQuestions() > 0);
  const common::TLogSummary summary = Summary(run, outcome, status);
  if (outcome != TRunOutcome::ReportWritten) err << "unweave-cli: " << summary.Message << '\n';
  log->Summarize(summary);
  return status;
}

} // namespace unweave
