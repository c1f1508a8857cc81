/*
 * Performs a run's file operations on the real disk through the host helper functions, and tells
 * the folder listings which entries appear or go, so that kept listings stay true for name
 * lookups. The base class builds whole-file writes and path resolution out of virtual calls, so a
 * derived file system supplies its own steps to them. The host class also remembers the hard links
 * it made as kept copies, because they decide later whether a file still counts as having one
 * name; SeparateKeptCopies ends that sharing.
 */
#include "common/FileSystem.h"

#include "common/AtomicFile.h"
#include "common/FolderLocks.h"
#include "common/HostPath.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace common {

namespace fs = std::filesystem;

namespace {

// An AtomicFile as a replacement of the file system's; its entries are noted in the listings of the file
// system that made it.
class THostReplacement : public TFileReplacement {
public:
  THostReplacement(const fs::path& target, TFolderListings& listings) : file_(target), listings_(listings) {}
  ~THostReplacement() override {
    // The temporary is not noted when it is made, but a listing taken while it existed holds its
    // name. This body runs before file_ is destroyed, so the path can still be read.
    if (!committed_) listings_.NoteEntryDeleted(file_.TemporaryPath());
  }
  THostReplacement(const THostReplacement&) = delete;
  THostReplacement& operator=(const THostReplacement&) = delete;
  const fs::path& Target() const noexcept override { return file_.Target(); }
  const fs::path& TemporaryPath() const noexcept override { return file_.TemporaryPath(); }
  void Write(std::string_view bytes) override { file_.Write(bytes); }
  void PrepareCommit() override { file_.PrepareCommit(); }
  void FinishCommit(TFolderSync sync) override {
    file_.FinishCommit(sync);
    // Reached only when the rename did not raise; otherwise the destructor still drops the
    // temporary's name and the target's entry stays as it was.
    committed_ = true;
    listings_.NoteEntryDeleted(file_.TemporaryPath());
    listings_.NoteEntryCreated(file_.Target());
  }

private:
  AtomicFile file_;
  TFolderListings& listings_;
  bool committed_ = false;
};

} // namespace

void TFileSystem::ReplaceWholeFile(const fs::path& target, std::string_view bytes) {
  const std::unique_ptr<TFileReplacement> file = BeginReplace(target);
  file->Write(bytes);
  file->Commit();
}

void TFileSystem::CopyFileContents(const fs::path& source, const fs::path& destination) {
  // The whole source is in memory before the replacement begins, so a read that raises leaves the
  // destination untouched, and both paths may name the same file.
  const std::string bytes = ReadWholeFile(source);
  ReplaceWholeFile(destination, bytes);
}

std::optional<fs::path> TFileSystem::ExistingChildFile(const fs::path& folder, std::string_view name) {
  fs::path path = ResolveChild(folder, name);
  if (FileExists(path)) return path;
  return std::nullopt;
}

fs::path TFileSystem::ResolveBelow(const fs::path& base, std::string_view relative) {
  fs::path result = base;
  for (const std::string& part : SplitInstructionPath(relative)) {
    if (part == ".") continue;
    // A ".." is joined rather than folded away as text, so after a link it leads to the parent of
    // the link's target. With base "/g" and "Data/../x", where the entries are "data" and "x", the
    // result is "/g/data/../x".
    result = part == ".." ? result / ".." : ResolveChild(result, part);
  }
  return result;
}

std::optional<fs::path> TFileSystem::ResolveInside(const fs::path& root, std::string_view relative) {
  if (!IsSafeRelativePath(relative)) return std::nullopt;
  fs::path resolved = ResolveBelow(root, relative);
  // The text check cannot see links, so the resolved path is tested as well.
  if (!IsBelow(resolved, root)) return std::nullopt;
  return resolved;
}

// The second names KeepUnalteredCopy gave, by the content they name, so that a check looks only at that
// content's names.
class THostFileSystem::TKeptCopies {
public:
  struct TKept {
    fs::path file;
    fs::path copy;
  };
  // `kept` names the content whose status is `info`.
  void Add(const struct stat& info, TKept kept) {
    std::lock_guard<std::mutex> guard(mutex_);
    // One content can have several kept copies, hence a multimap keyed by device and inode.
    copies_.emplace(std::pair<dev_t, ino_t>{info.st_dev, info.st_ino}, std::move(kept));
  }
  // How many of the content's names are kept copies: those that still name it.
  nlink_t NamesOf(const struct stat& info) const {
    std::lock_guard<std::mutex> guard(mutex_);
    nlink_t names = 0;
    const auto [first, last] = copies_.equal_range({info.st_dev, info.st_ino});
    for (auto kept = first; kept != last; ++kept) {
      struct stat copy {};
      // lstat does not follow links, so a symbolic link now standing at the copy's path is not
      // counted, nor is a copy since deleted or replaced.
      if (::lstat(kept->second.copy.c_str(), &copy) == 0 && copy.st_dev == info.st_dev && copy.st_ino == info.st_ino) {
        ++names;
      }
    }
    return names;
  }
  // Empties the map under the lock and hands the records over, so the caller does its file work
  // without holding the mutex.
  std::vector<TKept> Take() {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<TKept> taken;
    for (auto& [content, kept] : copies_) taken.push_back(std::move(kept));
    copies_.clear();
    return taken;
  }
  // The file's status when it is a regular file whose only names are its own and the kept copies.
  std::optional<struct stat> SoleNameStatus(const fs::path& file) const {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    // A file with two kept copies has a link count of 3, which equals 1 + 2, so it qualifies; one
    // more hard link made elsewhere gives 4 and it does not. A count of 1 needs no look at the
    // copies.
    if (info.st_nlink != 1 && info.st_nlink != 1 + NamesOf(info)) return std::nullopt;
    return info;
  }

private:
  mutable std::mutex mutex_;
  std::multimap<std::pair<dev_t, ino_t>, TKept> copies_;
};

THostFileSystem::THostFileSystem() : kept_(std::make_unique<TKeptCopies>()) {}
// Defined here because destroying the unique_ptr needs the complete TKeptCopies, which the header
// only declares.
THostFileSystem::~THostFileSystem() = default;

bool THostFileSystem::FileExists(const fs::path& path) { return common::FileExists(path); }
bool THostFileSystem::FolderExists(const fs::path& path) { return common::FolderExists(path); }
bool THostFileSystem::IsReadOnly(const fs::path& path) { return common::IsReadOnly(path); }
std::optional<FileStamp> THostFileSystem::StampOf(const fs::path& file) { return common::StampOf(file); }
std::string THostFileSystem::ReadWholeFile(const fs::path& path) { return common::ReadWholeFile(path); }

std::vector<std::string> THostFileSystem::List(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // An error ends the loop without raising: a folder that cannot be opened gives no names, and a
  // failure midway gives those read so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

fs::path THostFileSystem::ResolveChild(const fs::path& folder, std::string_view name) {
  return common::ResolveChild(folder, name, &listings_);
}

bool THostFileSystem::IsBelow(const fs::path& path, const fs::path& folder) { return common::IsBelow(path, folder); }

fs::path THostFileSystem::ResolvedPath(const fs::path& path) { return common::ResolvedPath(path, &listings_); }

fs::path THostFileSystem::ScratchBase() { return fs::temp_directory_path(); }

std::unique_ptr<TFileReplacement> THostFileSystem::MakeReplacement(const fs::path& target, const TReplacementHint*) {
  // The replacement holds a reference to listings_, so it must not outlive this file system.
  return std::make_unique<THostReplacement>(target, listings_);
}

void THostFileSystem::CreateFolderPath(const fs::path& path) {
  std::vector<fs::path> missing;
  // The missing folders are collected before the call that creates them, since afterwards they
  // cannot be told from old ones. For "/a/b/c" with only "/a" present, "/a/b/c" and "/a/b" are
  // collected and both noted.
  for (fs::path folder = path; !folder.empty() && !common::FolderExists(folder); folder = folder.parent_path()) {
    missing.push_back(folder);
    // A root is its own parent, so without this the walk would not end.
    if (folder == folder.parent_path()) break;
  }
  common::CreateFolderPath(path);
  for (const fs::path& folder : missing) {
    if (common::FolderExists(folder)) listings_.NoteEntryCreated(folder);
  }
}

void THostFileSystem::ClearReadOnly(const fs::path& path) { common::ClearReadOnly(path); }

void THostFileSystem::DeleteFileOrThrow(const fs::path& path) {
  common::DeleteFileOrThrow(path);
  listings_.NoteEntryDeleted(path);
}

bool THostFileSystem::RemoveEntryIfPresent(const fs::path& path) {
  if (!common::RemoveEntryIfPresent(path)) return false;
  listings_.NoteEntryDeleted(path);
  return true;
}

void THostFileSystem::CopyKept(const fs::path& file, const fs::path& copy, TFolderSync sync) {
  common::CopyFileContents(file, copy, sync);
  listings_.NoteEntryCreated(copy);
}

void THostFileSystem::KeepUnalteredCopy(const fs::path& file, const fs::path& copy, TFolderSync sync) {
  const std::optional<struct stat> info = kept_->SoleNameStatus(file);
  // link fails when the copy's name is already taken or lies on another file system; these cases
  // too fall back to copying.
  if (!info || ::link(file.c_str(), copy.c_str()) != 0) {
    CopyKept(file, copy, sync);
    return;
  }
  kept_->Add(*info, TKeptCopies::TKept{file, copy});
  listings_.NoteEntryCreated(copy);
  // The link wrote no content, so only the new name in its folder needs to be made durable.
  if (sync == TFolderSync::Now) SyncFolder(copy.parent_path());
}

bool THostFileSystem::LinkSoleName(const fs::path& file, const fs::path& link) {
  // The new name is not added to kept_, so the file stops qualifying: its count is then one more
  // than its own name and the kept copies.
  if (!kept_->SoleNameStatus(file) || ::link(file.c_str(), link.c_str()) != 0) return false;
  listings_.NoteEntryCreated(link);
  return true;
}

void THostFileSystem::SeparateKeptCopies() {
  for (const TKeptCopies::TKept& kept : kept_->Take()) {
    struct stat file {};
    struct stat copy {};
    if (::lstat(kept.file.c_str(), &file) != 0 || ::lstat(kept.copy.c_str(), &copy) != 0) continue;
    if (file.st_dev != copy.st_dev || file.st_ino != copy.st_ino) continue; // replaced: the copy is its own
    // The copy keeps its name while its content becomes separate, so the listings need no note.
    common::CopyFileContents(kept.file, kept.copy);
  }
}

int THostFileSystem::RemoveStaleTemporaries(const fs::path& folder) {
  const int removed = AtomicFile::RemoveStaleTemporaries(folder);
  // Only the number of deleted files is known, not their names, so the whole listing is dropped.
  if (removed > 0) listings_.Forget(folder);
  return removed;
}

bool THostFileSystem::LockFolder(FolderLocks& locks, const fs::path& folder) { return locks.Acquire(folder); }

int THostFileSystem::OpenAppending(const fs::path& file) {
  // Asked before opening, because O_CREAT does not tell whether the file was made. A failed open
  // skips the note, which leaves errno intact for the caller.
  const bool existed = common::FileExists(file);
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd >= 0 && !existed) listings_.NoteEntryCreated(file);
  return fd;
}

TFileSystem& HostFileSystem() {
  // Built on the first call and shared by all callers, along with its listings and kept copies.
  static THostFileSystem host;
  return host;
}

} // namespace common
