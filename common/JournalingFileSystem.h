#pragma once

#include "common/FileSystem.h"

#include <filesystem>
#include <memory>
#include <string>

namespace common {

// Told of each change a TJournalingFileSystem makes, before it is made, so that it can record the state
// it changes (the install journal is one). Called from any thread that writes.
class TChangeRecorder {
public:
  virtual ~TChangeRecorder() = default;
  // A replacement of `target` has begun; its new content is about to be written. `hint`, when its writer
  // gave one, says what the writer holds of the old and new content. The recorder may start work on the
  // old content meanwhile. True when it wants the new content's digest.
  virtual bool WillReplace(const std::filesystem::path& target, const TReplacementHint* hint) = 0;
  // `temporary` holds the complete new content of `target`, synced, and `target` still has its old
  // content; `newContentSha256` is that content's SHA-256 (hex), taken while it was written so that the
  // recorder need not read it back, or empty when WillReplace did not want it. What the recorder writes
  // here need not be durable yet: BeforeRename comes next. `hint` is WillReplace's. A throw cancels the
  // replacement: the target keeps its old content and the writer raises it.
  virtual void BeforeReplace(const std::filesystem::path& target, const std::filesystem::path& temporary,
                             const std::string& newContentSha256, const TReplacementHint* hint) = 0;
  // The rename comes next: what BeforeReplace wrote must be durable when this returns. A throw cancels
  // the replacement.
  virtual void BeforeRename(const std::filesystem::path& target) = 0;
  // `folder` did not exist and has just been created.
  virtual void FolderCreated(const std::filesystem::path& folder) = 0;
  // `target` has just been renamed (or linked) into place, its folder not synced yet: the recorder makes
  // the new name durable, now or, when it can put the file back after a crash, later (once per folder).
  virtual void AfterReplace(const std::filesystem::path& target) = 0;
};

// A file system that tells `recorder` of each replacement and folder creation before `inner` makes it,
// and hands it the new content's digest, taken as the content is written, and the writer's hint, which
// `inner` is handed too. Every other operation is `inner`'s unchanged.
class TJournalingFileSystem : public TFileSystem {
public:
  TJournalingFileSystem(TFileSystem& inner, TChangeRecorder& recorder) : inner_(inner), recorder_(recorder) {}

  bool FileExists(const std::filesystem::path& path) override { return inner_.FileExists(path); }
  bool FolderExists(const std::filesystem::path& path) override { return inner_.FolderExists(path); }
  bool IsReadOnly(const std::filesystem::path& path) override { return inner_.IsReadOnly(path); }
  std::optional<FileStamp> StampOf(const std::filesystem::path& file) override { return inner_.StampOf(file); }
  std::string ReadWholeFile(const std::filesystem::path& path) override { return inner_.ReadWholeFile(path); }
  std::vector<std::string> List(const std::filesystem::path& folder) override { return inner_.List(folder); }
  std::filesystem::path ResolveChild(const std::filesystem::path& folder, std::string_view name) override {
    return inner_.ResolveChild(folder, name);
  }
  bool IsBelow(const std::filesystem::path& path, const std::filesystem::path& folder) override {
    return inner_.IsBelow(path, folder);
  }
  std::filesystem::path ResolvedPath(const std::filesystem::path& path) override { return inner_.ResolvedPath(path); }
  std::filesystem::path ScratchBase() override { return inner_.ScratchBase(); }

  void CreateFolderPath(const std::filesystem::path& path) override;
  void ClearReadOnly(const std::filesystem::path& path) override { inner_.ClearReadOnly(path); }
  void DeleteFileOrThrow(const std::filesystem::path& path) override { inner_.DeleteFileOrThrow(path); }
  bool RemoveEntryIfPresent(const std::filesystem::path& path) override { return inner_.RemoveEntryIfPresent(path); }
  void KeepUnalteredCopy(const std::filesystem::path& file, const std::filesystem::path& copy,
                         TFolderSync sync) override;
  int RemoveStaleTemporaries(const std::filesystem::path& folder) override {
    return inner_.RemoveStaleTemporaries(folder);
  }
  bool LinkSoleName(const std::filesystem::path& file, const std::filesystem::path& link) override {
    return inner_.LinkSoleName(file, link);
  }
  void SeparateKeptCopies() override { inner_.SeparateKeptCopies(); }
  bool LockFolder(FolderLocks& locks, const std::filesystem::path& folder) override {
    return inner_.LockFolder(locks, folder);
  }
  // The recorder's own records are appended this way: they are no change to record.
  int OpenAppending(const std::filesystem::path& file) override { return inner_.OpenAppending(file); }
  void KeepListings(bool keep) override { inner_.KeepListings(keep); }

protected:
  std::unique_ptr<TFileReplacement> MakeReplacement(const std::filesystem::path& target,
                                                    const TReplacementHint* hint) override;

private:
  TFileSystem& inner_;
  TChangeRecorder& recorder_;
};

} // namespace common
