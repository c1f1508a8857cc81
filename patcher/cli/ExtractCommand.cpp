/*
 * Unpacks an archive into a folder, one file per resource. The target folder is checked first,
 * then the archive is loaded, and only then is anything created or written. A resource with an
 * unsuitable name is passed over and the rest still come out, while an exception ends the run.
 */
#include "patcher/cli/ExtractCommand.h"

#include "common/AtomicFile.h"
#include "common/DisplayText.h"
#include "common/FileHelpers.h"
#include "common/HostPath.h"
#include "patcher/cli/KestrunCli.h"
#include "patcher/engine/InstallJournal.h"
#include "patcher/formats/UERFFile.h"

#include <CLI/CLI.hpp>

#include <exception>
#include <memory>

namespace kestrun::cli {

int ExtractCommand(const std::filesystem::path& archive, const std::filesystem::path& folder, std::ostream& out,
                   std::ostream& err) {
  try {
    // The record of the game's installs is written by installs alone.
    if (IsInStateFolder(folder)) {
      err << "Refused to extract into " << folder.string() << ": it is a game folder's install record ("
          << kStateFolderName << ")\n";
      return kExitFailure;
    }
    // Loaded before the folder is created, so an unreadable archive leaves no new folder behind.
    TERFFile loaded;
    loaded.LoadFromFile(archive);
    common::CreateFolderPath(folder);
    size_t written = 0;
    int status = 0;
    for (const TERFResource& resource : loaded.Resources()) {
      const std::string name = ResourceFileName(resource);
      // A ResRef is data from the archive: it must not reach outside the folder.
      if (!common::IsPlainFileName(name)) {
        err << "Skipped resource " << common::DisplayText(name) << ": not a plain file name\n";
        // Remembered for the end: the remaining resources are still written, and the count is
        // still printed, but the command returns failure.
        status = kExitFailure;
        continue;
      }
      // A write that throws ends the loop: files already written stay, and the "Extracted" line is
      // not printed.
      common::AtomicFile::WriteWholeFile(folder / name, resource.data);
      ++written;
    }
    out << "Extracted " << written << " resources to " << folder.string() << '\n';
    return status;
  } catch (const std::exception& e) {
    err << e.what() << '\n';
    return kExitFailure;
  }
}

void RegisterExtractCommand(CLI::App& app, CommandContext& context) {
  struct Arguments {
    std::string archive;
    std::string folder;
  };
  // Parsing fills these fields after this function has returned, so the callback shares ownership
  // of them.
  auto args = std::make_shared<Arguments>();
  CLI::App* command =
      app.add_subcommand("extract", "Write each resource of an archive (MOD, ERF, SAV) as a file into a folder.");
  command->add_option("ARCHIVE", args->archive, "The archive to read")->required();
  command->add_option("FOLDER", args->folder, "The folder to write the resources into")->required();
  command->footer(FileCommandExitStatusFooter());
  command->callback(
      [args, &context] { context.status = ExtractCommand(args->archive, args->folder, context.out, context.err); });
}

} // namespace kestrun::cli
