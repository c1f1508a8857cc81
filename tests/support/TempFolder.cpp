/*
 * Gives tests a scratch folder and plain byte-wise file access. The constructor creates the
 * folder, the members resolve relative paths against it, and the destructor removes it with all it
 * holds.
 */
#include "tests/support/TempFolder.h"

#include <fstream>
#include <random>
#include <sstream>

namespace testsupport {

namespace fs = std::filesystem;

TempFolder::TempFolder() : TempFolder(fs::temp_directory_path()) {}

TempFolder::TempFolder(const fs::path& base) {
  std::random_device rd;
  for (;;) {
    path_ = base / ("kestrun-test-" + std::to_string(rd()));
    // False means the name is already taken, so another number is tried. Other failures, such as a
    // missing base, throw and end the loop.
    if (fs::create_directory(path_)) break;
  }
}

TempFolder::~TempFolder() {
  // The error_code overloads report failures here instead of throwing out of the destructor.
  std::error_code ec;
  // Read-only files and folders made by a test must not stop the clean-up.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Runs before the iterator moves on, so a locked folder is opened up before the walk descends
    // into it.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::string TempFolder::Text() const { return path_.string() + "/"; }

fs::path TempFolder::Write(const std::string& relative, std::string_view bytes) const {
  const fs::path target = path_ / relative;
  fs::create_directories(target.parent_path());
  WriteFileBytes(target, bytes);
  return target;
}

fs::path TempFolder::MakeFolder(const std::string& relative) const {
  const fs::path target = path_ / relative;
  fs::create_directories(target);
  return target;
}

std::string TempFolder::Read(const std::string& relative) const { return ReadFileBytes(path_ / relative); }

bool TempFolder::Exists(const std::string& relative) const { return fs::exists(path_ / relative); }

std::string ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFileBytes(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace testsupport
