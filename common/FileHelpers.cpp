/*
 * Wraps file system calls for checking, reading, copying, stamping, syncing and deleting files.
 * Queries and best-effort steps swallow errors and answer false or nothing, while reading and
 * deleting raise exceptions that carry the system's reason where there is one. Copying reads the
 * source whole and hands the bytes to AtomicFile, which replaces the destination.
 */
#include "common/FileHelpers.h"

#include "common/AtomicFile.h"
#include "common/Errors.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace common {

namespace fs = std::filesystem;

bool FileExists(const fs::path& path) {
  std::error_code ec;
  // The error_code overload keeps a failed lookup, such as a folder without search permission,
  // from throwing; it counts as not existing.
  return !path.empty() && fs::is_regular_file(path, ec);
}

bool FolderExists(const fs::path& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

void CreateFolderPath(const fs::path& path) {
  if (path.empty()) throw ERunTimeError("Unable to create directory");
  std::error_code ec;
  fs::create_directories(path, ec); // failure is reported by the first write into the folder
}

bool IsReadOnly(const fs::path& path) {
  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  // A missing file or a folder is not read-only, so ClearReadOnly leaves both alone.
  if (ec || !fs::is_regular_file(status)) return false;
  return (status.permissions() & fs::perms::owner_write) == fs::perms::none;
}

void ClearReadOnly(const fs::path& path) {
  if (!IsReadOnly(path)) return;
  std::error_code ec;
  fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ec);
}

std::string ReadWholeFile(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (!fs::is_regular_file(status)) {
    // The status call may succeed and still name something unreadable as a file; then a reason is
    // supplied, EISDIR for a folder and EINVAL for a pipe or device.
    throw EFileOpenError(path.string(), ec ? ec : ReasonOf(fs::is_directory(status) ? EISDIR : EINVAL));
  }
  const std::uintmax_t size = fs::file_size(path, ec);
  // Checked before the buffer is allocated, so an oversized file costs no memory.
  if (ec || size > kMaxReadableFileSize) throw EFileOpenError(path.string(), ec ? ec : ReasonOf(EFBIG));
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EFileOpenError(path.string(), ReasonOf(errno));
  std::string bytes(static_cast<size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  // The file may have shrunk since its size was taken; this cuts the zero bytes that were not
  // filled.
  bytes.resize(static_cast<size_t>(in.gcount()));
  if (in.bad()) throw EInOutError("Unable to read file " + path.string());
  return bytes;
}

std::string ReadFileHead(const fs::path& path, size_t count) {
  // Opened without waiting: opening a pipe for reading otherwise blocks until a writer comes.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw EFileOpenError(path.string(), ReasonOf(errno));
  struct stat info {};
  // Asks about the open descriptor, not the path, so the file checked is the one read even if the
  // path is replaced meanwhile.
  const bool stated = ::fstat(fd, &info) == 0;
  if (!stated || !S_ISREG(info.st_mode)) {
    // Saved before close, which may change errno.
    const int reason = !stated ? errno : S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    throw EFileOpenError(path.string(), ReasonOf(reason));
  }
  std::string head(count, '\0');
  size_t got = 0;
  while (got < count) {
    const ssize_t read = ::read(fd, head.data() + got, count - got);
    // A signal interrupted the call before any data came, so it is simply repeated.
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) {
      const int reason = errno;
      ::close(fd);
      throw EInOutError("Unable to read file " + path.string(), ReasonOf(reason));
    }
    // End of file: the head is shorter than asked for. Other short reads continue the loop from
    // `got`.
    if (read == 0) break;
    got += static_cast<size_t>(read);
  }
  ::close(fd);
  head.resize(got);
  return head;
}

void CopyFileContents(const fs::path& source, const fs::path& destination, TFolderSync sync) {
  // Read in full before the destination is touched, so an unreadable source leaves the destination
  // as it was.
  const std::string bytes = ReadWholeFile(source);
  AtomicFile file(destination);
  file.Write(bytes);
  file.PrepareCommit();
  file.FinishCommit(sync);
}

std::optional<FileStamp> StampOf(const fs::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  constexpr int64_t kNsPerSecond = 1000000000;
  // Times are joined into one nanosecond count: 2 s and 5 ns give 2000000005. The change time also
  // moves when a program sets the modification time back, so such a write still alters the stamp.
  return FileStamp{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
                   static_cast<uint64_t>(info.st_size),
                   int64_t{info.st_mtim.tv_sec} * kNsPerSecond + info.st_mtim.tv_nsec,
                   int64_t{info.st_ctim.tv_sec} * kNsPerSecond + info.st_ctim.tv_nsec};
}

void SyncFolder(const fs::path& folder) {
  // An empty path stands for the current folder, as the parent path of a bare file name is empty.
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return; // a folder that cannot be opened for syncing still holds its entries
  ::fsync(fd);
  ::close(fd);
}

void DeleteFileOrThrow(const fs::path& path) {
  std::error_code ec;
  // remove gives false without an error when nothing was there, so ENOENT is supplied as the
  // reason.
  if (!fs::remove(path, ec) || ec) {
    throw EInOutError("Unable to delete file " + path.string(), ec ? ec : ReasonOf(ENOENT));
  }
}

bool RemoveEntryIfPresent(const fs::path& path) {
  std::error_code ec;
  // Looks at the entry itself without following links, so a link whose target is gone still counts
  // as present and is removed.
  if (!fs::exists(fs::symlink_status(path, ec))) return false;
  // Also false when removal fails, for example on a folder that is not empty.
  return fs::remove(path, ec);
}

} // namespace common
