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
  explicit TRegistryNotRead(std::ostream& out) : out_(out) {}
  std::string ReadRegistryString(std::string_view /*keyPath*/, std::string_view /*valueName*/) override {
    out_ << "--- Registry not read: the game folder given with --game-folder is used\n";
    return {};
  }

private:
  std::ostream& out_;
};

std::unique_ptr<common::TRegistryReader> RegistryFor(const TRemoveOptions& options, std::ostream& out) {
  if (options.Answers.GameFolder) return std::make_unique<TRegistryNotRead>(out);
  return std::make_unique<common::TWineRegistry>(
      options.WinePrefix.empty() ? common::TWineRegistry::DefaultPrefix() : std::filesystem::path(options.WinePrefix));
}

common::TSteamLibraries SteamFor(const TRemoveOptions& options) {
  if (options.Answers.GameFolder) return common::TSteamLibraries({});
  if (options.SteamFolders.empty())
    return common::TSteamLibraries(common::TGameLookupPlaces::OfThisUser().SteamFolders);
  std::vector<std::filesystem::path> folders;
  for (const std::string& folder : options.SteamFolders) folders.push_back(common::AbsolutePath(folder));
  return common::TSteamLibraries(std::move(folders));
}

void ReportUnused(const char* what, const std::vector<std::string>& unused, std::ostream& err) {
  if (unused.empty()) return;
  err << "unweave-cli: " << what << " not used:";
  for (size_t i = 0; i < unused.size(); ++i) err << (i == 0 ? " \"" : ", \"") << unused[i] << '"';
  err << '\n';
}

// The exit status of a run that got past loading, with its closing lines.
int Finish(const TRemovalRun& run, TRunOutcome outcome, bool unanswered, std::ostream& out) {
  if (outcome == TRunOutcome::EndedAfterRemovalBegan) {
    out << "The removal ended without a report after it had begun; files may have been changed.\n";
    return kExitEndedAfterRemovalBegan;
  }
  if (outcome != TRunOutcome::ReportWritten) {
    out << (outcome == TRunOutcome::Declined ? "Removal declined; nothing was changed.\n"
                                             : "The removal ended without a report.\n");
    return unanswered ? kExitUnanswered : kExitNoReport;
  }
  const TRemovalReport& report = run.Report();
  out << report.ErrorCount << " errors, " << report.NotFoundCount << " files not found.\n";
  out << "Report: " << run.ReportPath().string() << '\n';
  if (unanswered) return kExitUnanswered;
  if (report.ErrorCount > 0) return kExitErrors;
  return report.NotFoundCount > 0 ? kExitFilesNotFound : kExitClean;
}

} // namespace

int RemoveCommand(const TRemoveOptions& options, std::ostream& out, std::ostream& err) {
  TScriptedUi ui(options.Answers, out, err);
  const std::unique_ptr<common::TRegistryReader> registry = RegistryFor(options, out);
  const common::TSteamLibraries steam = SteamFor(options);
  TLoadResult loaded = LoadUninstallData(options.ProgramFolder, ui);
  if (loaded.Data.InstructionsBroken) {
    err << "unweave-cli: the instruction file is missing or broken; nothing was removed\n";
    return kExitBrokenInstructions;
  }
  TRemovalRun run(loaded.Data, ui, *registry, steam, options.ProgramFolder);
  const TRunOutcome outcome = run.cmdRemoveMod_Click();
  if (!run.GamePath().empty()) out << "Game folder: " << run.GamePath().string() << '\n';
  ReportUnused("answers", ui.UnusedAnswers(), err);
  ReportUnused("--pick answers", ui.UnusedPicks(), err);
  return Finish(run, outcome, ui.UnansweredQuestions() > 0, out);
}

} // namespace unweave
