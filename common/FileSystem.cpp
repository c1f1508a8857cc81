#include "common/FileSystem.h"

#include "common/AtomicFile.h"

#include <algorithm>
#include <system_error>

namespace common {

namespace fs = std::filesystem;

namespace {

// An AtomicFile as a replacement of the file system's.
class THostReplacement : public TFileReplacement {
public:
  explicit THostReplacement(const fs::path& target) : file_(target) {}
  const fs::path& Target() const noexcept override { return file_.Target(); }
  const fs::path& TemporaryPath() const noexcept override { return file_.TemporaryPath(); }
  void Write(std::string_view bytes) override { file_.Write(bytes); }
  void PrepareCommit() override { file_.PrepareCommit(); }
  void FinishCommit(TFolderSync sync) override { file_.FinishCommit(sync); }

private:
  AtomicFile file_;
};

} // namespace

void TFileSystem::ReplaceWholeFile(const fs::path& target, std::string_view bytes) {
  const std::unique_ptr<TFileReplacement> file = BeginReplace(target);
  file->Write(bytes);
  file->Commit();
}

void TFileSystem::CopyFileContents(const fs::path& source, const fs::path& destination) {
  const std::string bytes = ReadWholeFile(source);
  ReplaceWholeFile(destination, bytes);
}

bool THostFileSystem::FileExists(const fs::path& path) { return common::FileExists(path); }
bool THostFileSystem::FolderExists(const fs::path& path) { return common::FolderExists(path); }
bool THostFileSystem::IsReadOnly(const fs::path& path) { return common::IsReadOnly(path); }
std::optional<FileStamp> THostFileSystem::StampOf(const fs::path& file) { return common::StampOf(file); }
std::string THostFileSystem::ReadWholeFile(const fs::path& path) { return common::ReadWholeFile(path); }

std::vector<std::string> THostFileSystem::List(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::unique_ptr<TFileReplacement> THostFileSystem::MakeReplacement(const fs::path& target, const TReplacementHint*) {
  return std::make_unique<THostReplacement>(target);
}

void THostFileSystem::CreateFolderPath(const fs::path& path) { common::CreateFolderPath(path); }
void THostFileSystem::ClearReadOnly(const fs::path& path) { common::ClearReadOnly(path); }
void THostFileSystem::DeleteFileOrThrow(const fs::path& path) { common::DeleteFileOrThrow(path); }
bool THostFileSystem::RemoveEntryIfPresent(const fs::path& path) { return common::RemoveEntryIfPresent(path); }

void THostFileSystem::KeepUnalteredCopy(const fs::path& file, const fs::path& copy, TFolderSync sync) {
  common::KeepUnalteredCopy(file, copy, sync);
}

int THostFileSystem::RemoveStaleTemporaries(const fs::path& folder) {
  return AtomicFile::RemoveStaleTemporaries(folder);
}

TFileSystem& HostFileSystem() {
  static THostFileSystem host;
  return host;
}

} // namespace common
