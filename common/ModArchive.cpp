/*
 * Unpacks a .zip, .7z or .rar archive with libarchive, one entry at a time in archive order,
 * checking names and limits while the data streams past. UnpackModArchive runs one TUnpacker,
 * whose Run passes accepted headers to Unpack; that refuses links, maps the name to a place with
 * TargetOf, then makes folders or streams the file through WriteFile and WriteAll. Two running
 * counters, for entries and for bytes, hold the whole archive to its limits. Failures leave
 * through Fail as an exception, so open handles are released by their owning objects.
 */
#include "common/ModArchive.h"

#include "common/HostPath.h"
#include "common/Text.h"

#include <archive.h>
#include <archive_entry.h>

#include <array>
#include <cerrno>
#include <memory>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace common {

namespace fs = std::filesystem;

namespace {

struct TArchiveCloser {
  void operator()(archive* reader) const noexcept { archive_read_free(reader); }
};
using TArchiveReader = std::unique_ptr<archive, TArchiveCloser>;

// Owns one descriptor and closes it on scope exit, which is needed because the write path leaves
// by exceptions.
class TFileDescriptor {
public:
  explicit TFileDescriptor(int fd) noexcept : fd_(fd) {}
  ~TFileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  int Get() const noexcept { return fd_; }
  // Closes now, so that a failing close (a full disk reported late) is seen.
  int Close() noexcept {
    const int result = ::close(fd_);
    // Marks the descriptor as gone even when close failed, so the destructor cannot close a number
    // that another open may have been given since.
    fd_ = -1;
    return result;
  }

private:
  int fd_;
};

std::string ReaderMessage(archive* reader) {
  const char* text = archive_error_string(reader);
  return text != nullptr ? text : "the archive is damaged";
}

class TUnpacker {
public:
  TUnpacker(const fs::path& archivePath, const fs::path& folder, const TArchiveLimits& limits)
      : archive_(archivePath), folder_(folder), limits_(limits), reader_(archive_read_new()) {}

  void Run() {
    if (!reader_) Fail(TArchiveFault::Unreadable, "cannot be read (out of memory)");
    archive_read_support_format_zip(reader_.get());
    archive_read_support_format_7zip(reader_.get());
    archive_read_support_format_rar(reader_.get());
    archive_read_support_format_rar5(reader_.get());
    if (archive_read_open_filename(reader_.get(), archive_.c_str(), 64 * 1024) != ARCHIVE_OK) {
      const int error = archive_errno(reader_.get());
      Fail(TArchiveFault::Unreadable,
           "cannot be opened as a .zip, .7z or .rar archive: " + ReaderMessage(reader_.get()),
           error > 0 ? ReasonOf(error) : std::error_code{});
    }
    archive_entry* entry = nullptr;
    for (;;) {
      const int result = archive_read_next_header(reader_.get(), &entry);
      if (result == ARCHIVE_EOF) break;
      // libarchive's codes fall with severity (OK 0, WARN -20, FAILED -25, FATAL -30), so a header
      // that came with a mere warning is still unpacked.
      if (result < ARCHIVE_WARN) Damaged();
      if (++entries_ > limits_.MaxEntries) {
        Fail(TArchiveFault::TooManyEntries,
             "holds more than " + std::to_string(limits_.MaxEntries) + " entries; it is not unpacked");
      }
      Unpack(entry);
    }
  }

private:
  [[noreturn]] void Fail(TArchiveFault fault, const std::string& what, std::error_code reason = {}) const {
    throw EModArchiveError(archive_, fault, what, reason);
  }
  [[noreturn]] void Damaged() const {
    Fail(TArchiveFault::Unreadable, "the archive is damaged: " + ReaderMessage(reader_.get()));
  }

  // The entry's place below the folder; refuses any name that could lead elsewhere.
  fs::path TargetOf(std::string_view name) const {
    if (name.empty() || name.front() == '/' || name.front() == '\\') {
      Fail(TArchiveFault::UnsafePath, "the entry \"" + std::string(name) + "\" has an absolute path");
    }
    fs::path target = folder_;
    for (const std::string& part : SplitInstructionPath(name)) {
      if (part == ".") continue;
      if (!IsPlainFileName(part)) {
        Fail(TArchiveFault::UnsafePath, "the entry \"" + std::string(name) + "\" leads out of the archive's folder");
      }
      target /= part;
    }
    // A name whose parts were all "." leaves target equal to folder_ and is refused here; IsBelow
    // then tests the joined path as a whole, after the part-by-part test.
    if (target == folder_ || !IsBelow(target, folder_, TBelowRule::BySpelling)) {
      Fail(TArchiveFault::UnsafePath, "the entry \"" + std::string(name) + "\" leads out of the archive's folder");
    }
    return target;
  }

  void Unpack(archive_entry* entry) {
    const char* raw = archive_entry_pathname_utf8(entry);
    // The UTF-8 form is null when the stored name cannot be converted; the raw bytes then serve.
    // With neither, the empty name is refused by TargetOf.
    if (raw == nullptr) raw = archive_entry_pathname(entry);
    const std::string name = raw != nullptr ? raw : "";
    // A hard link can carry the type of a regular file, so the type alone would not show it.
    if (archive_entry_hardlink(entry) != nullptr || archive_entry_symlink(entry) != nullptr ||
        archive_entry_filetype(entry) == AE_IFLNK) {
      Fail(TArchiveFault::Link, "the entry \"" + name + "\" is a link; a mod archive holds only files and folders");
    }
    const fs::path target = TargetOf(name);
    const auto type = archive_entry_filetype(entry);
    if (type == AE_IFDIR) {
      MakeFolders(target);
    } else if (type == AE_IFREG) {
      MakeFolders(target.parent_path());
      WriteFile(entry, target, name);
    } else {
      Fail(TArchiveFault::SpecialFile,
           "the entry \"" + name + "\" is a device, fifo or socket; a mod archive holds only files and folders");
    }
  }

  void MakeFolders(const fs::path& path) const {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) Fail(TArchiveFault::WriteFailed, "cannot create the folder " + path.string() + ": " + ec.message(), ec);
  }

  void AddBytes(uint64_t count, const std::string& name) {
    // Compares with the room left instead of adding first, as total_ + count could wrap around.
    // With a limit of 100 and total_ at 90, 10 more bytes pass and 11 fail; std::min keeps the
    // subtraction from going below zero.
    if (count > limits_.MaxTotalBytes - std::min(total_, limits_.MaxTotalBytes)) {
      Fail(TArchiveFault::TooLarge, "unpacks to more than " + std::to_string(limits_.MaxTotalBytes) + " bytes (at \"" +
                                        name + "\"); it is not unpacked");
    }
    total_ += count;
  }

  void WriteFile(archive_entry* entry, const fs::path& target, const std::string& name) {
    // A size the entry declares past the limit is refused before a byte is written.
    if (archive_entry_size_is_set(entry) != 0 && archive_entry_size(entry) > 0) {
      const auto declared = static_cast<uint64_t>(archive_entry_size(entry));
      // AddBytes is sure to throw here, as it repeats this test. A size that fits is not added, or
      // the read loop would count the same bytes a second time.
      if (declared > limits_.MaxTotalBytes - std::min(total_, limits_.MaxTotalBytes)) AddBytes(declared, name);
    }
    // O_EXCL makes a second entry of the same name fail with EEXIST instead of overwriting the
    // first. The mode is 0600 whatever permissions the entry carries.
    TFileDescriptor file(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.Get() < 0) {
      const int error = errno;
      if (error == EEXIST) Fail(TArchiveFault::DuplicateEntry, "the entry \"" + name + "\" is in the archive twice");
      Fail(TArchiveFault::WriteFailed, "cannot create " + target.string() + ": " + ReasonOf(error).message(),
           ReasonOf(error));
    }
    std::array<char, 64 * 1024> buffer{};
    for (;;) {
      const la_ssize_t read = archive_read_data(reader_.get(), buffer.data(), buffer.size());
      if (read == 0) break;
      // A warning here is a checksum that does not match: the bytes are not the ones packed.
      if (read < 0) Damaged();
      // Counts the bytes really unpacked, whatever size was declared, and before the write, so the
      // block that crosses the limit is not written.
      AddBytes(static_cast<uint64_t>(read), name);
      WriteAll(file.Get(), buffer.data(), static_cast<size_t>(read), target);
    }
    if (file.Close() != 0) {
      const std::error_code reason = ReasonOf(errno);
      Fail(TArchiveFault::WriteFailed, "cannot write " + target.string() + ": " + reason.message(), reason);
    }
  }

  void WriteAll(int fd, const char* data, size_t size, const fs::path& target) const {
    while (size > 0) {
      // write may take fewer bytes than asked: if it takes 4096 of 65536, the loop goes on with
      // the other 61440. An interrupted call is repeated, and a result of 0, which sets no errno,
      // is reported as EIO.
      const ssize_t written = ::write(fd, data, size);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        const std::error_code reason = ReasonOf(written < 0 ? errno : EIO);
        Fail(TArchiveFault::WriteFailed, "cannot write " + target.string() + ": " + reason.message(), reason);
      }
      data += written;
      size -= static_cast<size_t>(written);
    }
  }

  fs::path archive_;
  fs::path folder_;
  TArchiveLimits limits_;
  TArchiveReader reader_;
  uint64_t entries_ = 0;
  uint64_t total_ = 0;
};

} // namespace

// Looks at the name alone; whether the contents are an archive shows only when Run opens it.
bool IsModArchiveName(const fs::path& path) {
  const std::string name = path.filename().string();
  return EndsWithIgnoreCase(name, ".zip") || EndsWithIgnoreCase(name, ".7z") || EndsWithIgnoreCase(name, ".rar");
}

void UnpackModArchive(const fs::path& archivePath, const fs::path& folder, const TArchiveLimits& limits) {
  TUnpacker(archivePath, folder, limits).Run();
}

} // namespace common
