#pragma once

#include "common/FileHelpers.h"

#include <any>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace common {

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

  // `bytes` as the whole new content of `target`, in one atomic replacement.
  void ReplaceWholeFile(const std::filesystem::path& target, std::string_view bytes);
  // Every byte of `source` as the new content of `destination`, replaced atomically.
  void CopyFileContents(const std::filesystem::path& source, const std::filesystem::path& destination);

protected:
  // BeginReplace's work: a layer hands `hint` on to the one it wraps.
  virtual std::unique_ptr<TFileReplacement> MakeReplacement(const std::filesystem::path& target,
                                                            const TReplacementHint* hint) = 0;
};

// The real folders, through the host layer; it keeps no state of its own.
class THostFileSystem : public TFileSystem {
public:
  bool FileExists(const std::filesystem::path& path) override;
  bool FolderExists(const std::filesystem::path& path) override;
  bool IsReadOnly(const std::filesystem::path& path) override;
  std::optional<FileStamp> StampOf(const std::filesystem::path& file) override;
  std::string ReadWholeFile(const std::filesystem::path& path) override;
  std::vector<std::string> List(const std::filesystem::path& folder) override;

  void CreateFolderPath(const std::filesystem::path& path) override;
  void ClearReadOnly(const std::filesystem::path& path) override;
  void DeleteFileOrThrow(const std::filesystem::path& path) override;
  bool RemoveEntryIfPresent(const std::filesystem::path& path) override;
  void KeepUnalteredCopy(const std::filesystem::path& file, const std::filesystem::path& copy,
                         TFolderSync sync) override;
  int RemoveStaleTemporaries(const std::filesystem::path& folder) override;

protected:
  // The hint has no use here: the host records nothing.
  std::unique_ptr<TFileReplacement> MakeReplacement(const std::filesystem::path& target,
                                                    const TReplacementHint* hint) override;
};

// The host file system every caller without a run of its own uses.
TFileSystem& HostFileSystem();

} // namespace common
