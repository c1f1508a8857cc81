/*
 * Writes the usage document and prints where it went, turning a standard exception into a message
 * on the error stream and a failure status.
 */
#include "remover/cli/UsageDocCommand.h"

#include "remover/app/UsageDocument.h"
#include "remover/cli/ExitStatus.h"

#include <exception>

namespace unweave {

int UsageDocCommand(const std::string& programFolder, std::ostream& out, std::ostream& err) {
  try {
    out << WriteUsageDocument(programFolder).string() << '\n';
    return kExitClean;
  } catch (const std::exception& failure) {
    err << "unweave-cli: " << failure.what() << '\n';
    return kExitNoReport;
  }
}

} // namespace unweave
