#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace common {

// Largest file a reader loads into memory. Game files are a few tens of MiB at most; anything far
// larger is refused before it is read.
inline constexpr std::uintmax_t kMaxReadableFileSize = 512u * 1024u * 1024u;

// True when the path names an existing regular file (or a link to one).
bool FileExists(const std::filesystem::path& path);
// True when the path names an existing folder; a path naming a file gives false.
bool FolderExists(const std::filesystem::path& path);

// Who makes a new entry's name durable (syncs its folder) once a file is renamed or linked into place: the
// writer at once, or its caller, which syncs the folder later (once for many files, or after what it must
// record first).
enum class TFolderSync { Now, LeftToCaller };

// Creates the folder and every missing parent. Raises ERunTimeError "Unable to create directory"
// for an empty path; a folder that cannot be created is reported by the first write into it.
void CreateFolderPath(const std::filesystem::path& path);

// If the file exists and has no owner write permission, gives it that permission and keeps the
// others.
void ClearReadOnly(const std::filesystem::path& path);

// True when the file exists and has no owner write permission.
bool IsReadOnly(const std::filesystem::path& path);

// Reads a whole file. Raises EFileOpenError ("Cannot open file <path>") when it cannot be opened
// or is larger than kMaxReadableFileSize, EInOutError when reading fails.
std::string ReadWholeFile(const std::filesystem::path& path);

// The first `count` bytes of a file, fewer when it is shorter: what tells its format before it is read
// whole. Only a regular file is read, and it is opened without waiting, so that a named pipe or a device
// given as a file is refused instead of blocking the reader. Raises EFileOpenError ("Cannot open file
// <path>", with the system's reason) when the path is no regular file or cannot be opened, EInOutError
// when reading fails.
std::string ReadFileHead(const std::filesystem::path& path, size_t count);

// Copies every byte of `source` into `destination`, replacing it atomically. Raises EFileOpenError
// when the source cannot be opened, EFileCreateError or EInOutError when the destination cannot be
// written; the destination then keeps its old content.
void CopyFileContents(const std::filesystem::path& source, const std::filesystem::path& destination,
                      TFolderSync sync = TFolderSync::Now);

// What tells two states of a file apart without reading it: the file's identity, size and the times
// of its last change. Equal stamps mean it was neither replaced nor written in between, to the
// resolution of the file system's clock.
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modifiedNs = 0;
  int64_t changedNs = 0;
  bool operator==(const FileStamp&) const = default;
};
// The stamp of a regular file; nothing when there is none.
std::optional<FileStamp> StampOf(const std::filesystem::path& file);

// Syncs a folder's entries (a file created, renamed or linked into it), so that they survive a crash.
void SyncFolder(const std::filesystem::path& folder);

// Deletes a file. Raises EInOutError with the system's reason when it cannot be deleted.
void DeleteFileOrThrow(const std::filesystem::path& path);

// Removes the file or empty folder `path` when it is there; true when it was removed.
bool RemoveEntryIfPresent(const std::filesystem::path& path);

} // namespace common
