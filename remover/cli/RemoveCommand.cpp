#include "remover/cli/RemoveCommand.h"

#include "remover/app/RegistryStuff.h"
#include "remover/app/RemovalRun.h"
#include "remover/app/UninstallData.h"
#include "remover/cli/ExitStatus.h"

namespace unweave {

int RemoveCommand(const TRemoveOptions& options, std::ostream& out, std::ostream& err) {
  TScriptedUi ui(options.Answers, out, err);
  TWineRegistry registry(options.WinePrefix.empty() ? TWineRegistry::DefaultPrefix()
                                                    : std::filesystem::path(options.WinePrefix));
  TLoadResult loaded = LoadUninstallData(options.ProgramFolder, ui);
  if (loaded.Data.InstructionsBroken) {
    err << "unweave-cli: the instruction file is missing or broken; nothing was removed\n";
    return kExitBrokenInstructions;
  }
  TRemovalRun run(loaded.Data, ui, registry, options.ProgramFolder);
  const TRunOutcome outcome = run.cmdRemoveMod_Click();
  if (outcome != TRunOutcome::ReportWritten) {
    out << (outcome == TRunOutcome::Declined ? "Removal declined; nothing was changed.\n"
                                             : "The removal ended without a report.\n");
    return kExitNoReport;
  }
  const TRemovalReport& report = run.Report();
  out << report.ErrorCount << " errors, " << report.NotFoundCount << " files not found.\n";
  out << "Report: " << run.ReportPath().string() << '\n';
  if (report.ErrorCount > 0) return kExitErrors;
  return report.NotFoundCount > 0 ? kExitFilesNotFound : kExitClean;
}

} // namespace unweave
