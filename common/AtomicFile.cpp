#include "common/AtomicFile.h"

#include "common/Errors.h"
#include "common/FileHelpers.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace common {

namespace {

constexpr std::string_view kTemporarySuffix = ".kst-partial";
constexpr size_t kTagLength = 8;

std::string RandomTag() {
  static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 engine{std::random_device{}()};
  std::uniform_int_distribution<size_t> pick(0, sizeof(alphabet) - 2);
  std::string tag(kTagLength, 'x');
  for (char& c : tag) c = alphabet[pick(engine)];
  return tag;
}

// `what` ("write", "replace") of `target` failed as errno says; a lack of space is told apart, since the
// same write may succeed once other files are gone.
[[noreturn]] void ThrowInOutFailure(const char* what, const std::filesystem::path& target) {
  const int reason = errno;
  const std::string failed = "Unable to " + std::string(what) + " file " + target.string();
  if (reason == ENOSPC || reason == EDQUOT) throw EShortOfSpace(failed, ReasonOf(reason));
  throw EInOutError(failed, ReasonOf(reason));
}

// The longest file name `folder` takes; the system's usual limit when it cannot say.
size_t NameLimit(const std::filesystem::path& folder) {
  const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<size_t>(limit) : NAME_MAX;
}

// The target's name as a temporary carries it: cut at a character boundary so that "." + name + "."
// + tag + suffix stays within `limit` (a legal name near the limit must still be writable), and
// never shorter than one byte, which IsTemporaryName requires.
std::string NameForTemporary(const std::string& name, size_t limit) {
  const size_t overhead = 1 + 1 + kTagLength + kTemporarySuffix.size();
  size_t keep = std::min(name.size(), limit > overhead ? limit - overhead : 0);
  while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0u) == 0x80u) --keep;
  return name.substr(0, std::max<size_t>(keep, 1));
}

} // namespace

AtomicFile::AtomicFile(std::filesystem::path target) : target_(std::move(target)) {
  const std::filesystem::path folder = target_.parent_path();
  const std::string name = NameForTemporary(target_.filename().string(), NameLimit(folder));
  for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
    temporary_ = folder / ("." + name + "." + RandomTag() + std::string(kTemporarySuffix));
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) throw EFileCreateError(target_.string(), ReasonOf(errno));
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_) ::unlink(temporary_.c_str());
}

void AtomicFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      ThrowInOutFailure("write", target_);
    }
    bytes.remove_prefix(static_cast<size_t>(written));
    size_ += static_cast<uint64_t>(written);
  }
  StartWritingBack();
}

void AtomicFile::StartWritingBack() {
#if defined(__linux__)
  // A large file goes to disk while the rest of it is still being made, so that the sync in Commit
  // waits for its last few MiB only. A hint: the sync reports any failure.
  constexpr uint64_t kWriteBackStep = uint64_t{4} << 20;
  if (size_ - writtenBack_ < kWriteBackStep) return;
  ::sync_file_range(fd_, static_cast<off64_t>(writtenBack_), static_cast<off64_t>(size_ - writtenBack_),
                    SYNC_FILE_RANGE_WRITE);
  writtenBack_ = size_;
#endif
}

void AtomicFile::Commit() {
  PrepareCommit();
  FinishCommit();
}

void AtomicFile::PrepareCommit() {
  struct stat old {};
  mode_t mode = 0644;
  if (::stat(target_.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd_, mode) != 0) {
    ThrowInOutFailure("write", target_);
  }
  if (::fsync(fd_) != 0) ThrowInOutFailure("write", target_);
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) ThrowInOutFailure("write", target_);
}

void AtomicFile::FinishCommit(TFolderSync sync) {
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    ThrowInOutFailure("replace", target_);
  }
  committed_ = true;
  if (sync == TFolderSync::Now) SyncFolder(target_.parent_path());
}

void AtomicFile::WriteWholeFile(const std::filesystem::path& target, std::string_view bytes) {
  AtomicFile file(target);
  file.Write(bytes);
  file.Commit();
}

bool AtomicFile::IsTemporaryName(std::string_view fileName) {
  // "." + name + "." + tag + suffix
  if (fileName.size() < 1 + 1 + 1 + kTagLength + kTemporarySuffix.size() || fileName.front() != '.') return false;
  if (fileName.substr(fileName.size() - kTemporarySuffix.size()) != kTemporarySuffix) return false;
  std::string_view rest = fileName.substr(0, fileName.size() - kTemporarySuffix.size());
  if (rest[rest.size() - kTagLength - 1] != '.') return false;
  for (char c : rest.substr(rest.size() - kTagLength)) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

int AtomicFile::RemoveStaleTemporaries(const std::filesystem::path& folder) {
  int removed = 0;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return 0;
  for (const auto& entry : it) {
    if (!IsTemporaryName(entry.path().filename().string())) continue;
    if (!entry.is_regular_file(ec)) continue;
    if (std::filesystem::remove(entry.path(), ec)) ++removed;
  }
  return removed;
}

} // namespace common
