/*
 * Prints one file, or one resource inside an archive, as text. DumpCommand splits the argument,
 * reads the whole file and, when a resource is named, replaces the bytes with that resource's
 * before the format is looked up, so both cases end in the same dump call. The helpers report
 * failure by throwing, and DumpCommand turns the exception into a message and a status.
 */
#include "patcher/cli/DumpCommand.h"

#include "common/Errors.h"
#include "common/FileHelpers.h"
#include "common/Text.h"
#include "patcher/cli/FileKinds.h"
#include "patcher/cli/KestrunCli.h"
#include "patcher/formats/UERFFile.h"

#include <CLI/CLI.hpp>

#include <exception>
#include <memory>
#include <optional>
#include <sstream>

namespace kestrun::cli {

namespace {

struct DumpTarget {
  std::filesystem::path file;
  std::optional<std::string> resource;
};

// "x.mod:name.ext" names a resource inside an archive. A name that exists as a file is that file,
// so a file whose name holds a colon is still dumped whole.
DumpTarget SplitArchiveResource(const std::string& argument) {
  const size_t colon = argument.rfind(':');
  std::error_code ec;
  // The last colon divides: "a.mod:b.utc" gives "a.mod" and "b.utc". With the error code, a path
  // that cannot be examined counts as absent instead of throwing.
  if (colon == std::string::npos || std::filesystem::exists(argument, ec)) return {argument, std::nullopt};
  return {argument.substr(0, colon), argument.substr(colon + 1)};
}

// The listing shows an unknown type as its number, so "name.9999" reaches such a resource too.
std::optional<TResourceName> ResourceNameOfArgument(const std::string& name) {
  if (std::optional<TResourceName> known = ResourceNameOfFile(name)) return known;
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  const std::string_view number = std::string_view(name).substr(dot + 1);
  // At most five digits keep the value at 99999 or below, well within int32_t; the range check
  // that follows then turns away 65536 to 99999, which would not fit the uint16_t type.
  if (number.empty() || number.size() > 5 || !common::IsDigits(number)) return std::nullopt;
  const int32_t type = common::DigitsToInt32(number);
  if (type > 0xFFFF) return std::nullopt;
  return TResourceName{name.substr(0, dot), static_cast<uint16_t>(type)};
}

std::string ResourceBytes(std::string_view archiveBytes, const std::string& archiveName, const std::string& name) {
  TERFFile archive;
  archive.LoadFromBytes(archiveBytes);
  const std::optional<TResourceName> key = ResourceNameOfArgument(name);
  if (!key) throw common::ERunTimeError("Not a resource name (name.ext or name.<type number>): " + name);
  const TERFResource* resource = archive.Find(key->resRef, key->type);
  if (resource == nullptr) throw common::ERunTimeError("No resource " + name + " in the archive " + archiveName);
  // Returned as a copy, because the archive that holds the resource is local to this function.
  return resource->data;
}

} // namespace

int DumpCommand(const std::string& argument, std::ostream& out, std::ostream& err) {
  try {
    const DumpTarget target = SplitArchiveResource(argument);
    std::string bytes = common::ReadWholeFile(target.file);
    std::string sourceName = target.file.string();
    if (target.resource) {
      if (!IsArchiveKind(FileKindOf(bytes, sourceName))) {
        throw common::ERunTimeError("Not an archive (MOD, ERF, SAV): " + sourceName);
      }
      bytes = ResourceBytes(bytes, sourceName, *target.resource);
      sourceName = argument;
    }
    // Printed only once the whole file has been read, so a failure leaves no partial dump.
    std::ostringstream text;
    // The kind is told afresh from the bytes at hand, so a resource is printed by its own
    // signature and not by its extension.
    FileKindOf(bytes, sourceName).dump(bytes, sourceName, text);
    out << text.str();
    return 0;
  } catch (const std::exception& e) {
    err << e.what() << '\n';
    return kExitFailure;
  }
}

void RegisterDumpCommand(CLI::App& app, CommandContext& context) {
  // Shared with the callback, since parsing fills the string after this function has returned.
  auto file = std::make_shared<std::string>();
  CLI::App* command = app.add_subcommand("dump",
                                         "Print a file, or with ARCHIVE:NAME.EXT a resource inside an archive, "
                                         "as text; its format (" +
                                             KnownFormatNames() + ") is told by its signature.");
  command->add_option("FILE", *file, "The file to print")->required();
  command->footer(FileCommandExitStatusFooter());
  command->callback([file, &context] { context.status = DumpCommand(*file, context.out, context.err); });
}

} // namespace kestrun::cli
