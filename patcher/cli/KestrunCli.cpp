#include "patcher/cli/KestrunCli.h"

#include "common/HelpAndVersion.h"
#include "common/HostPath.h"
#include "common/ModFolder.h"
#include "patcher/app/OpenedMod.h"
#include "patcher/cli/CommandContext.h"
#include "patcher/cli/DumpCommand.h"
#include "patcher/cli/ExtractCommand.h"
#include "patcher/cli/InstallCommand.h"
#include "patcher/cli/RoundtripCommand.h"
#include "patcher/cli/StatusCommand.h"
#include "patcher/cli/UninstallCommand.h"

#include <CLI/CLI.hpp>

#include <algorithm>

namespace kestrun::cli {

std::string DefaultProgramFolder() {
  return common::CommandLineModFolder(common::ProgramFolderOf(nullptr), kDataFolderName).string();
}

int RunKestrunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CLI::App app(
      "Installs a game mod as its instruction file says, and prints, extracts and round-trips game files, "
      "without a window.",
      "kestrun-cli");
  app.set_version_flag("--version", "kestrun-cli " + common::ProgramVersion());
  app.require_subcommand(1);

  CommandContext context{out, err};
  // One line per subcommand.
  RegisterDumpCommand(app, context);
  RegisterRoundtripCommand(app, context);
  RegisterExtractCommand(app, context);
  RegisterInstallCommand(app, context);
  RegisterUninstallCommand(app, context);
  RegisterStatusCommand(app, context);

  std::vector<std::string> reversed(args.rbegin(), args.rend()); // CLI11 takes the arguments last first
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e, out, err);
    return status == 0 ? 0 : kExitUsage;
  }
  return context.status;
}

} // namespace kestrun::cli
