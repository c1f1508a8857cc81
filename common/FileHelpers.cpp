#include "common/FileHelpers.h"

#include "common/AtomicFile.h"
#include "common/Errors.h"
#include "common/FolderListings.h"
#include "common/FolderMirror.h"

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
  MirrorBeforeUse(path);
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

bool FolderExists(const fs::path& path) {
  MirrorBeforeUse(path);
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

void CreateFolderPath(const fs::path& path) {
  if (path.empty()) throw ERunTimeError("Unable to create directory");
  MirrorBeforeUse(path);
  MirrorBeforeWrite(path);
  std::vector<fs::path> missing;
  for (fs::path folder = path; !folder.empty() && !FolderExists(folder); folder = folder.parent_path()) {
    missing.push_back(folder);
    if (folder == folder.parent_path()) break;
  }
  std::error_code ec;
  fs::create_directories(path, ec); // failure is reported by the first write into the folder
  for (const fs::path& folder : missing) {
    if (FolderExists(folder)) NoteEntryCreated(folder);
  }
}

bool IsReadOnly(const fs::path& path) {
  MirrorBeforeUse(path);
  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  if (ec || !fs::is_regular_file(status)) return false;
  return (status.permissions() & fs::perms::owner_write) == fs::perms::none;
}

void ClearReadOnly(const fs::path& path) {
  if (!IsReadOnly(path)) return;
  MirrorBeforeWrite(path);
  std::error_code ec;
  fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ec);
}

std::string ReadWholeFile(const fs::path& path) {
  MirrorBeforeUse(path);
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (!fs::is_regular_file(status)) {
    throw EFileOpenError(path.string(), ec ? ec : ReasonOf(fs::is_directory(status) ? EISDIR : EINVAL));
  }
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec || size > kMaxReadableFileSize) throw EFileOpenError(path.string(), ec ? ec : ReasonOf(EFBIG));
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EFileOpenError(path.string(), ReasonOf(errno));
  std::string bytes(static_cast<size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  bytes.resize(static_cast<size_t>(in.gcount()));
  if (in.bad()) throw EInOutError("Unable to read file " + path.string());
  return bytes;
}

void CopyFileContents(const fs::path& source, const fs::path& destination, TFolderSync sync) {
  const std::string bytes = ReadWholeFile(source);
  AtomicFile file(destination);
  file.Write(bytes);
  file.PrepareCommit();
  file.FinishCommit(sync);
}

std::optional<FileStamp> StampOf(const fs::path& file) {
  MirrorBeforeUse(file);
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  constexpr int64_t kNsPerSecond = 1000000000;
  return FileStamp{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
                   static_cast<uint64_t>(info.st_size),
                   int64_t{info.st_mtim.tv_sec} * kNsPerSecond + info.st_mtim.tv_nsec,
                   int64_t{info.st_ctim.tv_sec} * kNsPerSecond + info.st_ctim.tv_nsec};
}

namespace {

// A second name KeepUnalteredCopy gave: `copy`, made of `file`.
struct KeptCopy {
  fs::path file;
  fs::path copy;
};

class KeptCopies {
public:
  // `kept` names the content whose status is `info`.
  void Add(const struct stat& info, KeptCopy kept) {
    std::lock_guard<std::mutex> guard(mutex_);
    copies_.emplace(std::pair<dev_t, ino_t>{info.st_dev, info.st_ino}, std::move(kept));
  }
  // How many of the content's names are kept copies: those that still name it.
  nlink_t NamesOf(const struct stat& info) const {
    std::lock_guard<std::mutex> guard(mutex_);
    nlink_t names = 0;
    const auto [first, last] = copies_.equal_range({info.st_dev, info.st_ino});
    for (auto kept = first; kept != last; ++kept) {
      struct stat copy {};
      if (::lstat(kept->second.copy.c_str(), &copy) == 0 && copy.st_dev == info.st_dev && copy.st_ino == info.st_ino) {
        ++names;
      }
    }
    return names;
  }
  std::vector<KeptCopy> Take() {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<KeptCopy> taken;
    for (auto& [content, kept] : copies_) taken.push_back(std::move(kept));
    copies_.clear();
    return taken;
  }

private:
  mutable std::mutex mutex_;
  // By the content they name, so that a check looks only at that content's names.
  std::multimap<std::pair<dev_t, ino_t>, KeptCopy> copies_;
};

KeptCopies& Kept() {
  static KeptCopies copies;
  return copies;
}

// The file's status when it is a regular file whose only names are its own and the kept copies.
std::optional<struct stat> SoleNameStatus(const fs::path& file) {
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (info.st_nlink != 1 && info.st_nlink != 1 + Kept().NamesOf(info)) return std::nullopt;
  return info;
}

} // namespace

bool LinkSoleName(const fs::path& file, const fs::path& link) {
  return SoleNameStatus(file) && ::link(file.c_str(), link.c_str()) == 0;
}

void KeepUnalteredCopy(const fs::path& file, const fs::path& copy, TFolderSync sync) {
  // A dry run's files are copies made on first use: a link would reach past them.
  const std::optional<struct stat> info = MirrorActive() ? std::nullopt : SoleNameStatus(file);
  if (!info || ::link(file.c_str(), copy.c_str()) != 0) {
    CopyFileContents(file, copy, sync);
    return;
  }
  Kept().Add(*info, KeptCopy{file, copy});
  NoteEntryCreated(copy);
  if (sync == TFolderSync::Now) SyncFolder(copy.parent_path());
}

void SeparateKeptCopies() {
  for (const KeptCopy& kept : Kept().Take()) {
    struct stat file {};
    struct stat copy {};
    if (::lstat(kept.file.c_str(), &file) != 0 || ::lstat(kept.copy.c_str(), &copy) != 0) continue;
    if (file.st_dev != copy.st_dev || file.st_ino != copy.st_ino) continue; // replaced: the copy is its own
    CopyFileContents(kept.file, kept.copy);
  }
}

void SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return; // a folder that cannot be opened for syncing still holds its entries
  ::fsync(fd);
  ::close(fd);
}

void DeleteFileOrThrow(const fs::path& path) {
  MirrorBeforeUse(path);
  MirrorBeforeWrite(path);
  std::error_code ec;
  if (!fs::remove(path, ec) || ec) {
    throw EInOutError("Unable to delete file " + path.string(), ec ? ec : ReasonOf(ENOENT));
  }
  NoteEntryDeleted(path);
}

bool RemoveEntryIfPresent(const fs::path& path) {
  MirrorBeforeUse(path);
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return false;
  MirrorBeforeWrite(path);
  if (!fs::remove(path, ec)) return false;
  NoteEntryDeleted(path);
  return true;
}

} // namespace common
