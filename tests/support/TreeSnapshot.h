#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace testsupport {

// Everything below a folder that a write could change, by path relative to it: each file's bytes,
// permissions and modification time, each folder's permissions, each link's target. Two snapshots
// are equal only when nothing below the folder was created, replaced, written, deleted or chmod-ed.
std::map<std::string, std::string> TreeSnapshot(const std::filesystem::path& root);

} // namespace testsupport
