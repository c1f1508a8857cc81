#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace unweave {

// unweave-cli: parses the arguments (without the program name) and runs the subcommand. `defaultProgramFolder`
// is used when --program-folder is not given. Returns the exit status.
int RunUnweaveCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  const std::string& defaultProgramFolder);

} // namespace unweave
