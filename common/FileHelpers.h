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

// Gives `file` the second name `link` (in a folder of the same file system), so that the content stays
// reachable through `link` once `file` is replaced by a rename; the caller makes the new name durable
// (SyncFolder of its folder) before that rename. The content itself is as durable as it was under its
// first name: a crash loses no more of it than it would have lost without the link. Only a regular file
// with no other name than the kept copies KeepUnalteredCopy gave it qualifies: its content then changes
// through no other path. False, and nothing made, when it does not qualify or the system refuses the
// link (another file system, no links); callers then copy.
bool LinkSoleName(const std::filesystem::path& file, const std::filesystem::path& link);

// Puts at `copy`, a name not in use, the content `file` has now, to be kept unaltered. Where
// LinkSoleName can, `copy` becomes a second name of that content: nothing is read or written, and the
// rename by which every write here replaces `file` leaves it untouched. Otherwise it is copied
// atomically. Either way the new name is made durable like an atomic replacement's, as `sync` says.
// Raises what CopyFileContents raises.
void KeepUnalteredCopy(const std::filesystem::path& file, const std::filesystem::path& copy,
                       TFolderSync sync = TFolderSync::Now);
// Gives each copy KeepUnalteredCopy kept as a second name, and whose file has not been replaced since
// (a run that ended before it changed the file), a content of its own, so that a later write of the file
// in place, by another program, cannot reach it; then forgets them all. Raises what CopyFileContents
// raises.
void SeparateKeptCopies();

// Syncs a folder's entries (a file created, renamed or linked into it), so that they survive a crash.
void SyncFolder(const std::filesystem::path& folder);

// Deletes a file. Raises EInOutError with the system's reason when it cannot be deleted.
void DeleteFileOrThrow(const std::filesystem::path& path);

// Removes the file or empty folder `path` when it is there; true when it was removed. Like every write
// of the host layer, it stays inside a dry run's scratch folder (raises EInOutError otherwise).
bool RemoveEntryIfPresent(const std::filesystem::path& path);

} // namespace common
