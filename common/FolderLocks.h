#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace common {

// The lock file both programs keep in every folder a run of either works in: an install and a removal
// of the same mod never change the same folders at the same time.
inline constexpr const char* kRunLockFileName = ".kestrun.lock";

// The folders one run works in, each claimed through a lock file inside it, so that no other run
// (in this process or another) works in the same folder at the same time. The lock is the
// operating system's own lock on the open lock file: it goes when the holder ends in any way, a
// crash or a kill included, so a lock file left behind by a killed run holds nobody's lock and the
// next run takes it over.
//
// POSIX systems only; elsewhere every folder counts as free and nothing is locked.
class FolderLocks {
public:
  // `lockFileName` is the plain name of the lock file in every claimed folder.
  explicit FolderLocks(std::string lockFileName);
  // Releases every lock and deletes its lock file.
  ~FolderLocks();
  FolderLocks(const FolderLocks&) = delete;
  FolderLocks& operator=(const FolderLocks&) = delete;

  // Claims `folder` (a run claims through its file system, TFileSystem::LockFolder): true when this set holds its lock
  // now (also when it held it already, under any spelling of the folder's path), false when another holder does. A
  // folder that is not there or that this process may not write in counts as held without a lock file: nothing of this
  // run can be created, replaced or deleted there; so does a folder on a file system that keeps no locks. Raises
  // EInOutError, naming the lock file and the system's reason, when the lock file cannot be opened or locked for
  // another reason.
  bool Acquire(const std::filesystem::path& folder);

  // Where the lock file of `folder` is made.
  std::filesystem::path LockFileIn(const std::filesystem::path& folder) const { return folder / lockFileName_; }

  // Releases every lock and deletes its lock file (what the destructor does).
  void ReleaseAll() noexcept;

private:
  struct Held {
    std::filesystem::path LockFile;
    int Fd = -1;
    unsigned long long Device = 0;
    unsigned long long Inode = 0;
  };
  bool HoldsFile(unsigned long long device, unsigned long long inode) const;

  std::string lockFileName_;
  std::vector<Held> held_;
};

} // namespace common
