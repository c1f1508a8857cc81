/*
 * Builds the command tree of kestrun-cli with the CLI11 library and runs one command line through
 * it. The Register calls add the subcommands and hand them a shared CommandContext that carries
 * the two output streams and the exit status. Parsing also runs the chosen subcommand: its
 * callback leaves its result in the context, which RunKestrunCli then returns.
 */
#include "patcher/cli/KestrunCli.h"

#include "common/HelpAndVersion.h"
#include "common/HostPath.h"
#include "common/ModFolder.h"
#include "patcher/app/OpenedMod.h"
#include "patcher/cli/CheckCommand.h"
#include "patcher/cli/CommandContext.h"
#include "patcher/cli/DumpCommand.h"
#include "patcher/cli/ExtractCommand.h"
#include "patcher/cli/InstallCommand.h"
#include "patcher/cli/RoundtripCommand.h"
#include "patcher/cli/StatusCommand.h"
#include "patcher/cli/UninstallCommand.h"

#include <CLI/CLI.hpp>

namespace kestrun::cli {

std::string DefaultProgramFolder() {
  return common::CommandLineModFolder(common::ProgramFolderOf(nullptr), kDataFolderName).string();
}

std::string FileCommandExitStatusFooter() {
  // The constants are the ones the commands return, so this help text follows them when their
  // values change.
  return common::ExitStatusFooter(
      {{0, "done"}, {kExitFailure, "a file could not be read or written"}, {kExitUsage, "bad usage"}});
}

int RunKestrunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CLI::App app(
      "Installs a game mod as its instruction file says, checks an instruction file, and prints, extracts and "
      "round-trips game files, without a window.",
      "kestrun-cli");
  common::UseHelpLayout(app);
  app.set_version_flag("--version", "kestrun-cli " + common::ProgramVersion());
  // Exactly one subcommand has to be given; without this rule a bare `kestrun-cli` would parse and
  // run nothing.
  app.require_subcommand(1);
  app.footer(common::ExitStatusFooter({{0, "done; check: no problems found"},
                                       {1, "install, check: warnings only"},
                                       {2, "install, check: errors"},
                                       {3,
                                        "install: the run was ended by a failure; dump, roundtrip, extract: a file "
                                        "could not be read or written"},
                                       {4, "install: the run did not start"},
                                       {5, "install: refused, another run works in the same folder"},
                                       {6, "install: every change was applied, but the log could not be saved"},
                                       {kExitUsage, "bad usage"}}) +
             "\nEach subcommand's --help tells its own.");

  // The callbacks keep a reference to this object, so it must stay alive until parsing has ended.
  CommandContext context{out, err};
  // One line per subcommand.
  RegisterDumpCommand(app, context);
  RegisterRoundtripCommand(app, context);
  RegisterExtractCommand(app, context);
  RegisterInstallCommand(app, context);
  RegisterUninstallCommand(app, context);
  RegisterStatusCommand(app, context);
  RegisterCheckCommand(app, context);

  // A value here means the command line itself settled the outcome (help, version or a usage
  // error); otherwise the callback has already stored its status.
  if (const std::optional<int> status = common::ParseCommandLine(app, args, out, err)) return *status;
  return context.status;
}

} // namespace kestrun::cli
