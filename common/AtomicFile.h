#pragma once

#include "common/Errors.h"
#include "common/FileHelpers.h"

#include <cstdint>
#include <filesystem>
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
  // Commit in two steps, for files replaced together: PrepareCommit gives the temporary the target's
  // permissions and syncs it; FinishCommit renames it into place and, with TFolderSync::Now, syncs the
  // folder so that the rename survives a crash. A caller that passes TFolderSync::LeftToCaller syncs the
  // folder itself (once for many files, or after what it must record first). Each raises what Commit
  // raises.
  void PrepareCommit();
  void FinishCommit(TFolderSync sync = TFolderSync::Now);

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
};

} // namespace common
