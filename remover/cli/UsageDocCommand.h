#pragma once

#include <ostream>
#include <string>

namespace unweave {

// `unweave-cli usage-doc`: writes the mod authors' usage document into the program folder's "uninstall" folder
// and prints its path. Returns 0, or 3 when it could not be written (the reason on `err`).
int UsageDocCommand(const std::string& programFolder, std::ostream& out, std::ostream& err);

} // namespace unweave
