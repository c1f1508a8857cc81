#pragma once

#include "common/FileHelpers.h"
#include "common/FolderListings.h"

#include <any>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace common {

class FolderLocks;

// One replacement of a file's whole content, under way: the new bytes go to a temporary beside the
// target and become the target's in one rename. Until the rename the target keeps its old content;
// a replacement dropped before it leaves no temporary behind.
class TFileReplacement {
public:
  virtual ~TFileReplacement() = default;
  virtual const std::filesystem::path& Target() const noexcept = 0;
  // Where the new content is gathered until the rename.
  virtual const std::filesystem::path& TemporaryPath() const noexcept = 0;
  // Appends bytes to the new content. Raises EInOutError (EShortOfSpace for lack of space).
  virtual void Write(std::string_view bytes) = 0;
  // Makes the new content durable, still beside the target. Raises EInOutError.
  virtual void PrepareCommit() = 0;
  // Renames the new content into place; `sync` says who makes the rename durable. Raises EInOutError;
  // the target then keeps its old content.
  virtual void FinishCommit(TFolderSync sync) = 0;
  // Both steps, the rename made durable before it returns.
  void Commit() {
    PrepareCommit();
    FinishCommit(TFolderSync::Now);
  }
};

// What the writer of a replacement already holds of the target's old content and of its new one, handed
// down with the replacement so that a layer that records changes need not read and parse either again.
// A file system that records nothing ignores it. It must outlive the replacement it is given to.
struct TReplacementHint {
  // The target's whole content as the writer read it, when the target had the stamp `oldStamp`: it
  // tells of the target only while the target still has that stamp.
  std::shared_ptr<const std::string> oldContent;
  FileStamp oldStamp;
  // The writer's in-memory form of the new content (a pointer to a format's model), for a recorder that
  // knows its type; empty for none.
  std::any newContent;
};

// What a run does to files, in one place, so that a run can be given a file system that records its
// changes (TJournalingFileSystem) or one that keeps them away from the real folders (a dry run's)
// instead of consulting process-wide state. Each operation raises what its host-layer function of the
// same name raises (common/FileHelpers.h, common/AtomicFile.h).
class TFileSystem {
public:
  virtual ~TFileSystem() = default;

  virtual bool FileExists(const std::filesystem::path& path) = 0;
  virtual bool FolderExists(const std::filesystem::path& path) = 0;
  virtual bool IsReadOnly(const std::filesystem::path& path) = 0;
  virtual std::optional<FileStamp> StampOf(const std::filesystem::path& file) = 0;
  virtual std::string ReadWholeFile(const std::filesystem::path& path) = 0;
  // The names of the entries of `folder`, in name order; nothing when it cannot be listed.
  virtual std::vector<std::string> List(const std::filesystem::path& folder) = 0;
  // The entry of `folder` that `name` means, in any letter case, as common::ResolveChild finds it.
  virtual std::filesystem::path ResolveChild(const std::filesystem::path& folder, std::string_view name) = 0;
  // True when `path` lies inside `folder` (or is it), links followed: common::IsBelow's rule
  // TBelowRule::ThroughLinks.
  virtual bool IsBelow(const std::filesystem::path& path, const std::filesystem::path& folder) = 0;
  // One spelling for every way of naming `path` (common::ResolvedPath).
  virtual std::filesystem::path ResolvedPath(const std::filesystem::path& path) = 0;
  // Where the scratch folders of the run are made (common::ScratchFolder's base).
  virtual std::filesystem::path ScratchBase() = 0;

  // The existing file `name` in `folder` (any letter case), or nothing.
  std::optional<std::filesystem::path> ExistingChildFile(const std::filesystem::path& folder, std::string_view name);
  // `base` joined with an instruction-file path, each part resolved by ResolveChild (common::ResolveBelow).
  std::filesystem::path ResolveBelow(const std::filesystem::path& base, std::string_view relative);
  // The path the instruction-file path `relative` names inside `root`, or nothing when it could name something
  // outside it, by its text or through a link (common::ResolveInside).
  std::optional<std::filesystem::path> ResolveInside(const std::filesystem::path& root, std::string_view relative);

  // Begins an atomic replacement of `target`, with what its writer knows of the old and new content when
  // `hint` is given (raises EFileCreateError when its temporary cannot be made).
  std::unique_ptr<TFileReplacement> BeginReplace(const std::filesystem::path& target,
                                                 const TReplacementHint* hint = nullptr) {
    return MakeReplacement(target, hint);
  }
  virtual void CreateFolderPath(const std::filesystem::path& path) = 0;
  virtual void ClearReadOnly(const std::filesystem::path& path) = 0;
  virtual void DeleteFileOrThrow(const std::filesystem::path& path) = 0;
  virtual bool RemoveEntryIfPresent(const std::filesystem::path& path) = 0;
  // Puts at `copy` the content `file` has now, to be kept unaltered (a second name where it can be).
  virtual void KeepUnalteredCopy(const std::filesystem::path& file, const std::filesystem::path& copy,
                                 TFolderSync sync) = 0;
  // Deletes the temporaries a killed run left in `folder`; returns how many.
  virtual int RemoveStaleTemporaries(const std::filesystem::path& folder) = 0;
  // Gives `file` the second name `link` when it has no other name than the copies this file system kept
  // (see KeepUnalteredCopy); false, and nothing made, when it does not qualify or cannot be linked.
  virtual bool LinkSoleName(const std::filesystem::path& file, const std::filesystem::path& link) = 0;
  // Gives each copy KeepUnalteredCopy kept as a second name, and whose file has not been replaced since,
  // a content of its own, so that a later write of the file in place cannot reach it; then forgets them.
  // Raises what CopyFileContents raises.
  virtual void SeparateKeptCopies() = 0;
  // Claims `folder` in `locks` (FolderLocks::Acquire) for the run.
  virtual bool LockFolder(FolderLocks& locks, const std::filesystem::path& folder) = 0;
  // Opens `file` for appending, made when missing (mode 0644): the open descriptor, which the caller
  // closes, or -1 with errno set. Raises EInOutError when the file system refuses the place.
  virtual int OpenAppending(const std::filesystem::path& file) = 0;
  // Keeps the listings of the folders looked up from now on (common::TFolderListings), or forgets them:
  // for a run that holds its folders, so that each is listed once.
  virtual void KeepListings(bool keep) = 0;

  // `bytes` as the whole new content of `target`, in one atomic replacement.
  void ReplaceWholeFile(const std::filesystem::path& target, std::string_view bytes);
  // Every byte of `source` as the new content of `destination`, replaced atomically.
  void CopyFileContents(const std::filesystem::path& source, const std::filesystem::path& destination);

protected:
  // BeginReplace's work: a layer hands `hint` on to the one it wraps.
  virtual std::unique_ptr<TFileReplacement> MakeReplacement(const std::filesystem::path& target,
                                                            const TReplacementHint* hint) = 0;
};

// The real folders, through the host layer. What it keeps is its own: the folder listings while they are
// kept, and the copies it kept as second names.
class THostFileSystem : public TFileSystem {
public:
  THostFileSystem();
  ~THostFileSystem() override;
  THostFileSystem(const THostFileSystem&) = delete;
  THostFileSystem& operator=(const THostFileSystem&) = delete;

  bool FileExists(const std::filesystem::path& path) override;
  bool FolderExists(const std::filesystem::path& path) override;
  bool IsReadOnly(const std::filesystem::path& path) override;
  std::optional<FileStamp> StampOf(const std::filesystem::path& file) override;
  std::string ReadWholeFile(const std::filesystem::path& path) override;
  std::vector<std::string> List(const std::filesystem::path& folder) override;
  std::filesystem::path ResolveChild(const std::filesystem::path& folder, std::string_view name) override;
  bool IsBelow(const std::filesystem::path& path, const std::filesystem::path& folder) override;
  std::filesystem::path ResolvedPath(const std::filesystem::path& path) override;
  // The system's temporary folder.
  std::filesystem::path ScratchBase() override;

  void CreateFolderPath(const std::filesystem::path& path) override;
  void ClearReadOnly(const std::filesystem::path& path) override;
  void DeleteFileOrThrow(const std::filesystem::path& path) override;
  bool RemoveEntryIfPresent(const std::filesystem::path& path) override;
  // Where LinkSoleName can, `copy` becomes a second name of the content: nothing is read or written, and
  // the rename by which every write replaces `file` leaves it untouched. Otherwise it is copied atomically.
  void KeepUnalteredCopy(const std::filesystem::path& file, const std::filesystem::path& copy,
                         TFolderSync sync) override;
  int RemoveStaleTemporaries(const std::filesystem::path& folder) override;
  // Only a regular file whose names are its own and the copies kept here qualifies: its content then
  // changes through no other path. The content stays as durable as under its first name; the caller makes
  // the new name durable (SyncFolder) before the file is replaced.
  bool LinkSoleName(const std::filesystem::path& file, const std::filesystem::path& link) override;
  void SeparateKeptCopies() override;
  bool LockFolder(FolderLocks& locks, const std::filesystem::path& folder) override;
  int OpenAppending(const std::filesystem::path& file) override;
  void KeepListings(bool keep) override { listings_.Keep(keep); }

protected:
  // The hint has no use here: the host records nothing.
  std::unique_ptr<TFileReplacement> MakeReplacement(const std::filesystem::path& target,
                                                    const TReplacementHint* hint) override;
  // Copies `file` to `copy` atomically and notes the new entry.
  void CopyKept(const std::filesystem::path& file, const std::filesystem::path& copy, TFolderSync sync);

private:
  class TKeptCopies;
  TFolderListings listings_;
  std::unique_ptr<TKeptCopies> kept_;
};

// Keeps the listings of `files` while it lives (TFileSystem::KeepListings).
class TKeptListings {
public:
  explicit TKeptListings(TFileSystem& files) : files_(files) { files_.KeepListings(true); }
  ~TKeptListings() { files_.KeepListings(false); }
  TKeptListings(const TKeptListings&) = delete;
  TKeptListings& operator=(const TKeptListings&) = delete;

private:
  TFileSystem& files_;
};

// The host file system every caller without a run of its own uses; a run has one of its own.
TFileSystem& HostFileSystem();

} // namespace common
