#include "common/ScratchFolder.h"

#include "common/Errors.h"
#include "common/FolderMirror.h"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include <stdlib.h>

namespace common {

ScratchFolder::ScratchFolder(const std::string& prefix) {
  std::error_code ec;
  std::filesystem::path base;
  try {
    base = ScratchBase();
  } catch (const std::filesystem::filesystem_error& failure) {
    ec = failure.code();
  }
  const std::string pattern = (base / (prefix + "XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (ec || ::mkdtemp(name.data()) == nullptr) {
    throw EFileCreateError(pattern, ec ? ec.message() : std::strerror(errno));
  }
  path_ = name.data();
}

ScratchFolder::~ScratchFolder() {
  // Nothing of the player's is in it; what cannot be deleted now stays in the temporary folder,
  // which the system empties.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

} // namespace common
