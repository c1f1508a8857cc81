/*
 * Reports what a mod's install journal says was changed and how those files stand now. The
 * `status` callback first completes the options, then lets OpenRecordedMod find the mod, and only
 * then calls RunStatus, which locates the journal through ChosenRecord. These record helpers are
 * shared with `uninstall`, so both commands pick the same journal for the same options.
 */
#include "patcher/cli/StatusCommand.h"

#include "common/HostPath.h"
#include "common/cli/CommandLineConventions.h"
#include "patcher/cli/InstallCommand.h"
#include "patcher/cli/KestrunCli.h"
#include "patcher/cli/UninstallCommand.h"

#include <CLI/CLI.hpp>

#include <memory>

namespace kestrun::cli {

namespace fs = std::filesystem;

namespace {

// The texts are padded to 13 characters, the length of "changed since", so the file names line up.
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
  try {
    int status = kInstallFailed;
    // On failure ChosenRecord has already written the reason to `err` and set `status`.
    const std::optional<TJournalPlace> place = ChosenRecord(options, err, status);
    if (!place) return status;
    const TInstallJournal journal = TInstallJournal::Load(*place);
    // Journal and file states are both read before the first output, so an error in either leaves
    // `out` empty.
    const std::vector<TJournalStatusLine> lines = JournalStatus(*place);
    if (journal.Runs().empty()) {
      out << "Not installed: the journal records no change by this mod.\n" << std::flush;
      return kInstallDone;
    }
    out << "Game folder: " << place->GameFolder.string() << '\n';
    int changed = 0;
    for (const TJournalStatusLine& line : lines) {
      out << StateText(line.State) << "  " << line.Shown << '\n';
      // With three lines of which one is ChangedSince, the closing line says 3 files changed by
      // the mod and 1 of them changed since.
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
  // The callback runs after this function returns and shares these objects with the option
  // bindings.
  auto options = std::make_shared<TJournalOptions>();
  auto gameFolder = std::make_shared<std::string>();
  auto option = std::make_shared<std::string>();
  CLI::App* command = app.add_subcommand(
      "status",
      "Print what the mod's install journal in the game folder says the mod changed, and which of those "
      "files differ now.");
  AddRecordOptions(*command, *options, *gameFolder, *option, options->InstructionFile);
  command->footer(common::ExitStatusFooter({
      {kInstallDone, "printed"},
      {kInstallFailed,
       "the install journal cannot be read or was not written in this game folder, a folder of the record leads out "
       "of the game folder, or the game folder has no dialog.tlk"},
      {kExitUsage, "bad usage"},
  }));
  command->callback([options, gameFolder, option, command, &context] {
    // The count tells an option that was not given from one given an empty value; without it the
    // field stays unset and ChosenRecord looks the game folder up.
    if (command->count("--game-folder") > 0) options->GameFolder = *gameFolder;
    if (command->count("--option") > 0) options->Option = *option;
    // `mod` must live until RunStatus returns, as it may own the scratch folder that holds an
    // archive's files.
    const std::variant<TCommandLineMod, int> mod = OpenRecordedMod(*options, "status", context.err);
    if (const int* status = std::get_if<int>(&mod)) {
      context.status = *status;
      return;
    }
    context.status = RunStatus(*options, context.out, context.err);
  });
}

} // namespace kestrun::cli
