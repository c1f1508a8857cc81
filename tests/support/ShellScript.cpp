/*
 * Writes a script to disk and sets its mode: everything for the owner, read and execute for the
 * group, and nothing for others.
 */
#include "tests/support/ShellScript.h"

#include "tests/support/TempFolder.h"

namespace testsupport {

std::filesystem::path WriteShellScript(const std::filesystem::path& path, const std::string& body) {
  std::filesystem::create_directories(path.parent_path());
  WriteFileBytes(path, "#!/bin/sh\n" + body);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec);
  return path;
}

} // namespace testsupport
