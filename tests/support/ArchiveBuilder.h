#pragma once

#include <string>
#include <vector>

namespace testsupport {

// One entry of a test archive: a file with its bytes, or a folder, link or fifo of that name.
struct ArchiveEntry {
  enum class Kind { File, Folder, Symlink, Fifo };
  std::string Name;
  std::string Bytes = {}; // a file's contents
  Kind Type = Kind::File;
  std::string LinkTarget = {}; // a link's target
};

// The bytes of a .zip (deflated) or .7z archive holding `entries` in order, written by libarchive.
std::string ZipOf(const std::vector<ArchiveEntry>& entries);
std::string SevenZipOf(const std::vector<ArchiveEntry>& entries);

// The bytes of a .rar archive (the older, widely read block format) holding `entries` as stored, not
// compressed, files and folders. libarchive reads this format but cannot write it.
std::string RarOf(const std::vector<ArchiveEntry>& entries);

} // namespace testsupport
