#pragma once

#include "common/Errors.h"
#include "common/Sha256.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace common {

// A write, sync or rename of an atomic file that the file system refused for lack of space (a full disk, a
// used-up quota): the same replacement may succeed once other files are deleted.
class EShortOfSpace : public EInOutError {
public:
  using EInOutError::EInOutError;
};

// Replaces a file so that a crash, a kill or a full disk leaves either the old or the new content,
// never a mix. The new bytes go to a temporary file in the target's folder; Commit() flushes and
// syncs it, gives it the target's permissions and renames it over the target. A temporary that was
// never committed is deleted by the destructor. A temporary's name is "." + the target's name (cut
// short when needed, so that it stays within the folder's limit on name length) + "." + eight
// random letters or digits + ".kst-partial".
class AtomicFile {
public:
  // Creates the temporary file beside `target`. Raises EFileCreateError, naming `target` and giving
  // the system's reason, when it cannot be created.
  explicit AtomicFile(std::filesystem::path target);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Appends bytes to the temporary file. Raises EInOutError when the file system refuses them (EShortOfSpace
  // for lack of space, here and in the commit).
  void Write(std::string_view bytes);
  // Makes the new content the target's. Raises EInOutError on a failed flush, sync or rename; the
  // target then keeps its old content.
  void Commit();
  // Commit in two steps, for files replaced together: PrepareCommit syncs the new content and lets the
  // replacement observer note it; FinishCommit has the observer make its notes durable and renames the
  // file into place. Files prepared one after the other and then finished one after the other share
  // one sync of the observer's notes. Each raises what Commit raises.
  void PrepareCommit();
  void FinishCommit();

  const std::filesystem::path& Target() const noexcept { return target_; }
  const std::filesystem::path& TemporaryPath() const noexcept { return temporary_; }

  // Writes `bytes` as the whole new content of `target` in one atomic replacement.
  static void WriteWholeFile(const std::filesystem::path& target, std::string_view bytes);
  // True when `fileName` is the name of a temporary file made by this class.
  static bool IsTemporaryName(std::string_view fileName);
  // Deletes the temporaries that a killed run left in `folder` (not below it); returns how many.
  static int RemoveStaleTemporaries(const std::filesystem::path& folder);

private:
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  int fd_ = -1;
  bool committed_ = false;
  // Starts the disk writing of what has been written since the last start, once there is enough of it.
  void StartWritingBack();

  uint64_t size_ = 0;
  uint64_t writtenBack_ = 0;
  // The digest of the bytes written so far, while the replacement observer wants it and it is taken as
  // they are written; for a large content, the thread that takes it instead.
  std::optional<Sha256> written_;
  class FollowingHash;
  std::unique_ptr<FollowingHash> following_;
  // Hands the hashing over to a thread of its own.
  void FollowFromNowOn();
  // The new content's digest for the observer; empty when it wants none.
  std::string Digest();
};

} // namespace common
