/*
 * Loads a file and saves it again through the handler for its kind, as the `roundtrip` subcommand.
 * The registered callback passes the two paths to RoundtripCommand, which turns exceptions into a
 * message and an exit status.
 */
#include "patcher/cli/RoundtripCommand.h"

#include "common/Errors.h"
#include "patcher/cli/FileKinds.h"
#include "patcher/cli/KestrunCli.h"

#include <CLI/CLI.hpp>

#include <exception>
#include <memory>

namespace kestrun::cli {

int RoundtripCommand(const std::filesystem::path& in, const std::filesystem::path& outFile, std::ostream& /*out*/,
                     std::ostream& err) {
  try {
    const FileKind& kind = FileKindOf(in);
    if (kind.roundtrip == nullptr) {
      // Thrown so that a read-only kind ends in the catch below, with the same status as a failed
      // read or write.
      throw common::ERunTimeError(std::string(kind.name) + " files are only read, not written: " + in.string());
    }
    kind.roundtrip(in, outFile);
    return 0;
  } catch (const std::exception& e) {
    err << e.what() << '\n';
    return kExitFailure;
  }
}

void RegisterRoundtripCommand(CLI::App& app, CommandContext& context) {
  struct Arguments {
    std::string in;
    std::string out;
  };
  // Parsing happens after this function has returned, so the callback shares ownership of the
  // strings CLI11 fills.
  auto args = std::make_shared<Arguments>();
  CLI::App* command =
      app.add_subcommand("roundtrip", "Load a file (" + KnownFormatNames(TFormatUse::Written) +
                                          ") with its format handler and save it unchanged as another file.");
  command->add_option("IN", args->in, "The file to load")->required();
  command->add_option("OUT", args->out, "The file to write")->required();
  command->footer(FileCommandExitStatusFooter());
  command->callback(
      [args, &context] { context.status = RoundtripCommand(args->in, args->out, context.out, context.err); });
}

} // namespace kestrun::cli
