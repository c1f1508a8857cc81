#include "common/JournalingFileSystem.h"

#include "common/Sha256.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace common {

namespace fs = std::filesystem;

namespace {

// A new content larger than this is hashed on a thread of its own, which reads it back as it is written;
// a smaller one is hashed as it is written, where a thread would cost more than the hashing.
constexpr uint64_t kHashAlongsideMinimum = uint64_t{1} << 20;

// Hashes the temporary's content on a thread of its own, reading back each part once it is written, so
// that the hashing overlaps the making of the content and the sync.
class TFollowingHash {
public:
  // Follows the file `fd` reads, which it owns from now on.
  explicit TFollowingHash(int fd) : fd_(fd), thread_([this] { Follow(); }) {}
  ~TFollowingHash() {
    if (thread_.joinable()) {
      Finish(Written());
      thread_.join();
    }
    ::close(fd_);
  }
  TFollowingHash(const TFollowingHash&) = delete;
  TFollowingHash& operator=(const TFollowingHash&) = delete;

  // The first `size` bytes of the file are written.
  void Written(uint64_t size) {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      written_ = size;
    }
    changed_.notify_one();
  }
  uint64_t Written() {
    std::lock_guard<std::mutex> guard(mutex_);
    return written_;
  }
  // The file is complete at `size` bytes: the thread hashes the rest and ends.
  void Finish(uint64_t size) {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      written_ = size;
      finished_ = true;
    }
    changed_.notify_one();
  }
  // The digest once the thread has ended; nothing when it could not read the file back.
  std::optional<std::string> Digest() {
    if (thread_.joinable()) thread_.join();
    return digest_;
  }

private:
  void Follow() {
    std::vector<char> buffer(size_t{1} << 18);
    Sha256 hash;
    uint64_t done = 0;
    for (;;) {
      uint64_t until = 0;
      bool last = false;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return written_ > done || finished_; });
        until = written_;
        last = finished_;
      }
      while (done < until) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), until - done));
        const ssize_t got = ::pread(fd_, buffer.data(), want, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return; // no digest: the writer hashes the file itself
        hash.Update(std::string_view(buffer.data(), static_cast<size_t>(got)));
        done += static_cast<uint64_t>(got);
      }
      if (last) break;
    }
    digest_ = hash.HexDigest();
  }

  const int fd_;
  std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t written_ = 0;
  bool finished_ = false;
  std::optional<std::string> digest_;
  std::thread thread_;
};

// A replacement that hands its recorder the new content's digest and lets it record the change before
// the rename.
class TJournaledReplacement : public TFileReplacement {
public:
  TJournaledReplacement(std::unique_ptr<TFileReplacement> inner, TChangeRecorder& recorder,
                        const TReplacementHint* hint)
      : inner_(std::move(inner)), recorder_(recorder), hint_(hint) {
    if (recorder_.WillReplace(inner_->Target(), hint_)) written_.emplace();
  }
  const fs::path& Target() const noexcept override { return inner_->Target(); }
  const fs::path& TemporaryPath() const noexcept override { return inner_->TemporaryPath(); }

  void Write(std::string_view bytes) override {
    if (written_ && size_ + bytes.size() > kHashAlongsideMinimum) FollowFromNowOn();
    if (written_) written_->Update(bytes);
    inner_->Write(bytes);
    size_ += bytes.size();
    if (following_) following_->Written(size_);
  }

  void PrepareCommit() override {
    if (following_) following_->Finish(size_); // hashes the last part while the sync waits for the disk
    inner_->PrepareCommit();
    recorder_.BeforeReplace(Target(), TemporaryPath(), Digest(), hint_);
  }

  // The recorder, not the caller, says when the rename is made durable: it may put the file back after a
  // crash, and then syncs each folder once, later.
  void FinishCommit(TFolderSync) override {
    recorder_.BeforeRename(Target());
    inner_->FinishCommit(TFolderSync::LeftToCaller);
    recorder_.AfterReplace(Target());
  }

private:
  // Hands the hashing over to a thread of its own, which reads the temporary back from its first byte.
  void FollowFromNowOn() {
    const int fd = ::open(TemporaryPath().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return; // the content goes on being hashed as it is written
    try {
      following_ = std::make_unique<TFollowingHash>(fd);
    } catch (const std::system_error&) {
      ::close(fd); // no thread to spare: as above
      return;
    }
    following_->Written(size_);
    written_.reset();
  }

  // The new content's digest for the recorder; empty when it wants none.
  std::string Digest() {
    if (written_) return written_->HexDigest();
    if (!following_) return {};
    std::optional<std::string> digest = following_->Digest();
    following_.reset();
    return digest ? *digest : Sha256::OfFile(TemporaryPath());
  }

  std::unique_ptr<TFileReplacement> inner_;
  TChangeRecorder& recorder_;
  const TReplacementHint* hint_;
  uint64_t size_ = 0;
  // The digest of the bytes written so far, while the recorder wants it and it is taken as they are
  // written; for a large content, the thread that takes it instead.
  std::optional<Sha256> written_;
  std::unique_ptr<TFollowingHash> following_;
};

} // namespace

std::unique_ptr<TFileReplacement> TJournalingFileSystem::MakeReplacement(const fs::path& target,
                                                                         const TReplacementHint* hint) {
  return std::make_unique<TJournaledReplacement>(inner_.BeginReplace(target, hint), recorder_, hint);
}

void TJournalingFileSystem::CreateFolderPath(const fs::path& path) {
  // Outermost first, so that the recorder can record each folder it must remove again.
  std::vector<fs::path> missing;
  for (fs::path folder = path; !folder.empty() && !inner_.FolderExists(folder); folder = folder.parent_path()) {
    missing.insert(missing.begin(), folder);
    if (folder == folder.parent_path()) break;
  }
  inner_.CreateFolderPath(path);
  for (const fs::path& folder : missing) {
    if (inner_.FolderExists(folder)) recorder_.FolderCreated(folder);
  }
}

void TJournalingFileSystem::KeepUnalteredCopy(const fs::path& file, const fs::path& copy, TFolderSync) {
  inner_.KeepUnalteredCopy(file, copy, TFolderSync::LeftToCaller);
  recorder_.AfterReplace(copy);
}

} // namespace common
