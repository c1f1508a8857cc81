#pragma once

#include <filesystem>
#include <string>

namespace common {

// A fresh, private folder (mode 0700) in the system's temporary folder for files that only matter
// while a run works with them; deleted with everything in it when the object goes. Raises
// EFileCreateError when it cannot be made.
class ScratchFolder {
public:
  explicit ScratchFolder(const std::string& prefix);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Path() const noexcept { return path_; }

private:
  std::filesystem::path path_;
};

} // namespace common
