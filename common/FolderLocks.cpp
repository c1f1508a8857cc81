#include "common/FolderLocks.h"

#include "common/Errors.h"

#if __has_include(<sys/file.h>) && __has_include(<unistd.h>)
#define COMMON_FOLDER_LOCKS_POSIX 1
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace common {

namespace fs = std::filesystem;

FolderLocks::FolderLocks(std::string lockFileName) : lockFileName_(std::move(lockFileName)) {}

FolderLocks::~FolderLocks() { ReleaseAll(); }

bool FolderLocks::HoldsFile(unsigned long long device, unsigned long long inode) const {
  for (const Held& held : held_) {
    if (held.Device == device && held.Inode == inode) return true;
  }
  return false;
}

#ifdef COMMON_FOLDER_LOCKS_POSIX

namespace {

// How often a lock file that its holder deleted while it was being opened is opened again.
constexpr int kAttempts = 8;

[[noreturn]] void ThrowLockFailure(const fs::path& lockFile, int reason) {
  throw EInOutError("Unable to lock file " + lockFile.string(), ReasonOf(reason));
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

} // namespace

bool FolderLocks::Acquire(const fs::path& folder) {
  // Nothing can be created, replaced or deleted in a folder that is not there or that this process
  // may not write in, so this run cannot disturb another one there.
  if (::access(folder.c_str(), W_OK) != 0 &&
      (errno == EACCES || errno == EROFS || errno == EPERM || errno == ENOENT || errno == ENOTDIR)) {
    return true;
  }
  const fs::path lockFile = folder / lockFileName_;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const int fd = ::open(lockFile.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) ThrowLockFailure(lockFile, errno);
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
      const int reason = errno;
      ::close(fd);
      ThrowLockFailure(lockFile, reason);
    }
    // The same folder under another spelling. The lock belongs to the other open file, so closing
    // this one keeps it.
    if (HoldsFile(opened.st_dev, opened.st_ino)) {
      ::close(fd);
      return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int reason = errno;
      ::close(fd);
      if (reason == EWOULDBLOCK) return false;
      // A file system that keeps no locks cannot be guarded; refusing every run there would be worse.
      if (reason == ENOLCK || reason == EOPNOTSUPP || reason == ENOSYS) {
        ::unlink(lockFile.c_str());
        return true;
      }
      ThrowLockFailure(lockFile, reason);
    }
    // A holder deletes its lock file as it lets go; a lock on a file no longer in the folder guards
    // nothing, so the file now there is claimed instead.
    struct stat named {};
    if (::lstat(lockFile.c_str(), &named) == 0 && SameFile(named, opened)) {
      held_.push_back({lockFile, fd, static_cast<unsigned long long>(opened.st_dev),
                       static_cast<unsigned long long>(opened.st_ino)});
      return true;
    }
    ::close(fd);
  }
  return false;
}

void FolderLocks::ReleaseAll() noexcept {
  for (const Held& held : held_) {
    // Deleted while still locked, so that no one takes a lock on a file about to go.
    struct stat named {};
    if (::lstat(held.LockFile.c_str(), &named) == 0 && named.st_dev == held.Device && named.st_ino == held.Inode) {
      ::unlink(held.LockFile.c_str());
    }
    ::close(held.Fd);
  }
  held_.clear();
}

#else

bool FolderLocks::Acquire(const fs::path&) { return true; }

void FolderLocks::ReleaseAll() noexcept { held_.clear(); }

#endif

} // namespace common
