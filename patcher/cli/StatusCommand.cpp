#include "patcher/cli/StatusCommand.h"

#include "common/HostPath.h"
#include "common/cli/CommandLineConventions.h"
#include "patcher/cli/InstallCommand.h"
#include "patcher/cli/KestrunCli.h"

#include <CLI/CLI.hpp>

#include <memory>

namespace kestrun::cli {

namespace fs = std::filesystem;

namespace {

std::string StateText(TJournalFileState state) {
  switch (state) {
    case TJournalFileState::AsInstalled:
      return "as installed ";
    case TJournalFileState::AsBefore:
      return "as before    ";
    case TJournalFileState::ChangedSince:
      break;
  }
  return "changed since";
}

} // namespace

int RunStatus(const TJournalOptions& options, std::ostream& out, std::ostream& err) {
  const fs::path programFolder =
      common::AbsolutePath(options.ProgramFolder.empty() ? DefaultProgramFolder() : options.ProgramFolder);
  try {
    const TInstallJournal journal = TInstallJournal::Load(programFolder);
    std::optional<fs::path> gameFolder;
    if (options.GameFolder) gameFolder = common::AbsolutePath(*options.GameFolder);
    const std::vector<TJournalStatusLine> lines = JournalStatus(programFolder, gameFolder);
    if (journal.Runs().empty()) {
      out << "Not installed: the journal records no change by this mod.\n" << std::flush;
      return kInstallDone;
    }
    if (!journal.Runs().empty()) out << "Game folder: " << journal.Runs().back().GameFolder.string() << '\n';
    int changed = 0;
    for (const TJournalStatusLine& line : lines) {
      out << StateText(line.State) << "  " << line.Shown << '\n';
      if (line.State == TJournalFileState::ChangedSince) ++changed;
    }
    out << lines.size() << " files changed by the mod; " << changed << " of them changed since.\n";
    if (journal.HasUnfinishedRun()) {
      out << "The last install was interrupted: `kestrun-cli install --recover` puts back what it changed.\n";
    }
    out << std::flush;
    return kInstallDone;
  } catch (const std::exception& failure) {
    err << failure.what() << std::endl;
    return kInstallFailed;
  }
}

void RegisterStatusCommand(CLI::App& app, CommandContext& context) {
  auto options = std::make_shared<TJournalOptions>();
  auto gameFolder = std::make_shared<std::string>();
  CLI::App* command = app.add_subcommand(
      "status", "Print what the mod's install journal says the mod changed, and which of those files differ now.");
  command->add_option("--program-folder", options->ProgramFolder,
                      "The mod's program folder, which holds its install journal (default: as for install)");
  CLI::Option* game = command->add_option("--game-folder", *gameFolder,
                                          "The game folder to look at (default: the one each install recorded)");
  command->footer(common::ExitStatusFooter({
      {kInstallDone, "printed"},
      {kInstallFailed, "the install journal cannot be read"},
      {kExitUsage, "bad usage"},
  }));
  command->callback([options, gameFolder, game, &context] {
    if (game->count() > 0) options->GameFolder = *gameFolder;
    context.status = RunStatus(*options, context.out, context.err);
  });
}

} // namespace kestrun::cli
