#include "common/HelpAndVersion.h"

namespace common {

// KESTRUN_VERSION comes from the one version number of the build (the project's VERSION in CMake).
std::string ProgramVersion() { return KESTRUN_VERSION; }

bool AnswerHelpOrVersion(const std::vector<std::string>& arguments, std::string_view name, std::string_view help,
                         std::ostream& out) {
  if (arguments.empty()) return false;
  const std::string& first = arguments.front();
  if (first == "--version") {
    out << name << ' ' << ProgramVersion() << '\n';
  } else if (first == "--help" || first == "-h") {
    out << help;
  } else {
    return false;
  }
  out.flush();
  return true;
}

} // namespace common
