#include "patcher/cli/DumpCommand.h"

#include "patcher/cli/FileKinds.h"
#include "patcher/cli/KestrunCli.h"

#include <CLI/CLI.hpp>

#include <exception>
#include <memory>
#include <sstream>

namespace kestrun::cli {

int DumpCommand(const std::filesystem::path& file, std::ostream& out, std::ostream& err) {
  try {
    const FileKind& kind = FileKindOf(file);
    // Printed only once the whole file has been read, so a failure leaves no partial dump.
    std::ostringstream text;
    kind.dump(file, text);
    out << text.str();
    return 0;
  } catch (const std::exception& e) {
    err << e.what() << '\n';
    return kExitFailure;
  }
}

void RegisterDumpCommand(CLI::App& app, CommandContext& context) {
  auto file = std::make_shared<std::string>();
  CLI::App* command = app.add_subcommand(
      "dump", "Print a file as text; its format (" + KnownFormatNames() + ") is told by its signature.");
  command->add_option("FILE", *file, "The file to print")->required();
  command->callback([file, &context] { context.status = DumpCommand(*file, context.out, context.err); });
}

} // namespace kestrun::cli
