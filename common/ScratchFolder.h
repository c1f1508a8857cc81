#pragma once

#include <filesystem>
#include <string>

namespace common {

// A fresh, private folder (mode 0700) in `base`, the system's temporary folder unless given (a run's file
// system says where its scratch folders go: TFileSystem::ScratchBase), for files that only matter
// while a run works with them; deleted with everything in it when the object goes. Its name is
// `prefix` + the process id of its owner + "-" + six random letters or digits, so that a folder a
// killed run left behind can be told from one in use (RemoveAbandoned). Raises EFileCreateError when
// it cannot be made.
class ScratchFolder {
public:
  explicit ScratchFolder(const std::string& prefix, const std::filesystem::path& base = {});
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Path() const noexcept { return path_; }

  // Deletes the scratch folders of `prefix` in the system's temporary folder whose owner process has
  // ended: only folders of this user named as the constructor names them, never an entry that is a
  // link or what one leads to. Returns how many went.
  static int RemoveAbandoned(const std::string& prefix);

private:
  std::filesystem::path path_;
};

} // namespace common
