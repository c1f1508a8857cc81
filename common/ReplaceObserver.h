#pragma once

#include <filesystem>
#include <string>

namespace common {

// Sees every file replacement (AtomicFile::Commit) and every folder creation (CreateFolderPath) that
// this process makes while it is installed, from any thread. The install journal is one: it records the
// state of each file before the change, so that the change can be undone even after a kill.
class ReplaceObserver {
public:
  virtual ~ReplaceObserver() = default;
  // A replacement of `target` has begun; its new content is about to be written. An observer may start
  // work on the old content meanwhile. True when it wants the new content's digest.
  virtual bool WillReplace(const std::filesystem::path& target) {
    (void)target;
    return true;
  }
  // `temporary` holds the complete new content of `target`, synced, and `target` still has its old
  // content; `newContentSha256` is that content's SHA-256 (hex), taken by the writer so that the observer
  // need not read it back, or empty when WillReplace did not want it. What the observer writes here need
  // not be durable yet: the writer calls BeforeRename next. A throw cancels the replacement: the target
  // keeps its old content and the writer raises it.
  virtual void BeforeReplace(const std::filesystem::path& target, const std::filesystem::path& temporary,
                             const std::string& newContentSha256) = 0;
  // The rename comes next: what BeforeReplace wrote must be durable when this returns. A throw cancels
  // the replacement.
  virtual void BeforeRename(const std::filesystem::path& target) { (void)target; }
  // `folder` did not exist and has just been created.
  virtual void FolderCreated(const std::filesystem::path& folder) = 0;
  // `target` has just been renamed into place. The rename is durable once its folder is synced; an
  // observer that can put the file back after a crash may gather the folders and sync each once,
  // later. The default syncs the folder now.
  virtual void AfterReplace(const std::filesystem::path& target);
};

// The observer installed now, or null.
ReplaceObserver* CurrentReplaceObserver() noexcept;

// Installs an observer for its own lifetime and puts back the one installed before.
class ScopedReplaceObserver {
public:
  explicit ScopedReplaceObserver(ReplaceObserver& observer);
  ~ScopedReplaceObserver();
  ScopedReplaceObserver(const ScopedReplaceObserver&) = delete;
  ScopedReplaceObserver& operator=(const ScopedReplaceObserver&) = delete;

private:
  ReplaceObserver* previous_;
};

} // namespace common
