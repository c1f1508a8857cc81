#include "patcher/engine/InstallJournal.h"

#include "common/AtomicFile.h"
#include "common/FileHelpers.h"
#include "common/HostPath.h"
#include "common/Sha256.h"
#include "common/Text.h"
#include "patcher/engine/EngineErrors.h"
#include "patcher/engine/JournalRecords.h"
#include "patcher/formats/UERFFile.h"

#include <algorithm>
#include <any>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrun {

namespace fs = std::filesystem;
using namespace journal;

namespace {

// The archive a replacement's writer holds as the new content, when its hint also holds the old content.
const TERFFile* HintedArchive(const common::TReplacementHint* hint) {
  if (hint == nullptr || !hint->oldContent) return nullptr;
  const TERFFile* const* archive = std::any_cast<const TERFFile*>(&hint->newContent);
  return archive != nullptr ? *archive : nullptr;
}

} // namespace

TJournalRecorder::TJournalRecorder(fs::path programFolder) : programFolder_(std::move(programFolder)) {}

TJournalRecorder::~TJournalRecorder() {
  SyncReplacedFolders();
  if (fd_ >= 0) ::close(fd_);
}

void TJournalRecorder::StartRun(const fs::path& gameFolder) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (fd_ >= 0) return;
  }
  const TJournalPlace place{gameFolder.lexically_normal(), modKey_};
  RequireRecordInside(place, *files_);
  // The journal's own folders are made through the file system under the run's journaling one: they are
  // no change of the run's to record.
  const std::string stateId = EnsureStateFolder(place.GameFolder, *files_);
  files_->CreateFolderPath(JournalFolder(place) / "copies");
  std::lock_guard<std::mutex> guard(mutex_);
  place_ = place;
  const fs::path file = JournalFile(place_);
  fd_ = files_->OpenAppending(file);
  if (fd_ < 0) {
    throw EJournalError("Cannot write the install journal " + file.string() + ": " + std::strerror(errno),
                        EJournalError::kErrWrite);
  }
  gameFolder_ = place_.GameFolder;
  std::string lines;
  if (::lseek(fd_, 0, SEEK_END) == 0) lines = std::string(kHeader) + '\n' + Record({kStateTag, stateId});
  Append(lines + RunRecord(gameFolder_));
  SyncRecords();
}

void TJournalRecorder::EndRun() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (fd_ < 0) return;
  earlyHashes_.clear(); // waits for hashes of replacements that never came
  SyncReplacedFolders();
  Append(Record({kEndTag}));
  SyncRecords();
  ::close(fd_);
  fd_ = -1;
}

std::optional<std::string> TJournalRecorder::Recorded(const fs::path& path) const {
  // A mod unpacked into the game folder has its program folder there: its files are the game's, but its
  // backups stay what they are, the player's files kept for the remover.
  constexpr common::TBelowRule kAsWritten = common::TBelowRule::BySpelling;
  if (fd_ < 0 || !common::IsBelow(path, gameFolder_, kAsWritten) ||
      common::IsBelow(path, programFolder_ / "backup", kAsWritten) || IsOwnRecord(path)) {
    return std::nullopt;
  }
  return path.lexically_normal().lexically_relative(gameFolder_).generic_string();
}

// The unaltered content is kept under its hash, so a content kept once is never written twice. The file
// about to be replaced is linked rather than copied where it can be: the rename that replaces it leaves
// its old content untouched, named only by the copy.
void TJournalRecorder::AfterReplace(const fs::path& target) {
  // The journal's own copies must be durable before the record that names them; they never wait.
  if (!IsOwnRecord(target)) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (fd_ >= 0) {
      unsyncedFolders_.insert(target.parent_path());
      return;
    }
  }
  common::SyncFolder(target.parent_path());
}

void TJournalRecorder::SyncReplacedFolders() {
  for (const fs::path& folder : unsyncedFolders_) common::SyncFolder(folder);
  unsyncedFolders_.clear();
}

void TJournalRecorder::KeepCopy(const fs::path& target, const std::string& state) {
  const fs::path copy = JournalCopy(place_, state);
  if (files_->FileExists(copy)) return;
  if (files_->LinkSoleName(target, copy)) {
    copiesUnsynced_ = true;
  } else {
    files_->CopyFileContents(target, copy);
  }
}

void TJournalRecorder::Append(const std::string& lines) {
  std::string_view rest = lines;
  while (!rest.empty()) {
    const ssize_t written = ::write(fd_, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      throw EJournalError(
          "Cannot write the install journal " + JournalFile(place_).string() + ": " + std::strerror(errno),
          EJournalError::kErrWrite);
    }
    rest.remove_prefix(static_cast<size_t>(written));
  }
  recordsUnsynced_ = true;
}

void TJournalRecorder::SyncRecords() {
  if (copiesUnsynced_) common::SyncFolder(JournalFolder(place_) / "copies");
  copiesUnsynced_ = false;
  if (!recordsUnsynced_) return;
  if (::fdatasync(fd_) != 0) {
    throw EJournalError(
        "Cannot write the install journal " + JournalFile(place_).string() + ": " + std::strerror(errno),
        EJournalError::kErrWrite);
  }
  recordsUnsynced_ = false;
}

void TJournalRecorder::BeforeRename(const fs::path& target) {
  if (IsOwnRecord(target)) return; // a copy, made while the lock is held
  std::lock_guard<std::mutex> guard(mutex_);
  if (fd_ >= 0) SyncRecords();
}

void TJournalRecorder::BeforeReplace(const fs::path& target, const fs::path& temporary,
                                     const std::string& newContentSha256, const common::TReplacementHint* hint) {
  if (IsOwnRecord(target)) return; // the journal's own copies
  // Hashed before the lock is taken: the writers of several archives hash at the same time.
  const TERFFile* const hintedAfter = HintedArchive(hint);
  const std::string hintedBeforeSha256 = hintedAfter != nullptr ? common::Sha256::Of(*hint->oldContent) : "";
  std::lock_guard<std::mutex> guard(mutex_);
  const std::optional<std::string> file = Recorded(target);
  if (!file) return;
  TJournalChange change;
  change.File = *file;
  // Not taken while writing when the run's record began only after the writer started.
  change.After = newContentSha256.empty() ? common::Sha256::OfFile(temporary) : newContentSha256;
  std::vector<TJournalChange> resources;
  if (files_->FileExists(target)) {
    if (hintedAfter != nullptr && RecordHinted(target, *hint, *hintedAfter, hintedBeforeSha256, change, resources)) {
      // Its writer held both versions: nothing needs to be read back.
    } else if (BeginsAsArchive(target) && BeginsAsArchive(temporary)) {
      auto before = std::make_shared<const std::string>(files_->ReadWholeFile(target));
      change.Before = common::Sha256::Of(*before);
      if (std::optional<TERFFile> old = ArchiveOf(std::move(before))) {
        if (std::optional<TERFFile> now =
                ArchiveOf(std::make_shared<const std::string>(files_->ReadWholeFile(temporary)))) {
          change.ByResource = true;
          resources = ResourceChanges(*file, change.Before, *old, *now);
        }
      }
    } else {
      change.Before = HashOfOldContent(target);
    }
    KeepCopy(target, change.Before);
  } else {
    change.Before = kAbsentState;
  }
  std::string lines = FileRecord(change);
  for (const TJournalChange& resource : resources) lines += ResourceRecord(resource);
  Append(lines);
}

bool TJournalRecorder::WillReplace(const fs::path& target, const common::TReplacementHint* hint) {
  if (IsOwnRecord(target)) return false;
  std::lock_guard<std::mutex> guard(mutex_);
  if (!Recorded(target)) return false;
  if (HintedArchive(hint) == nullptr) StartEarlyHash(target);
  return true;
}

void TJournalRecorder::HashAhead(const fs::path& target) {
  if (IsOwnRecord(target)) return;
  std::lock_guard<std::mutex> guard(mutex_);
  if (Recorded(target)) StartEarlyHash(target);
}

void TJournalRecorder::StartEarlyHash(const fs::path& target) {
  // Below this, hashing costs less than starting a thread.
  constexpr uint64_t kEarlyHashMinimum = uint64_t{1} << 20;
  const std::optional<common::FileStamp> stamp = files_->StampOf(target);
  if (!stamp || stamp->size < kEarlyHashMinimum) return;
  const std::string key = target.lexically_normal().string();
  if (const auto started = earlyHashes_.find(key); started != earlyHashes_.end() && started->second.Stamp == *stamp) {
    return;
  }
  earlyHashes_[key] =
      TEarlyHash{*stamp, std::async(std::launch::async, [target] { return common::Sha256::OfFile(target); })};
}

std::string TJournalRecorder::HashOfOldContent(const fs::path& target) {
  const auto early = earlyHashes_.find(target.lexically_normal().string());
  if (early == earlyHashes_.end()) return common::Sha256::OfFile(target);
  TEarlyHash hash = std::move(early->second);
  earlyHashes_.erase(early);
  try {
    std::string digest = hash.Digest.get();
    // Unchanged since before the hash began: the digest is the content's.
    if (files_->StampOf(target) == hash.Stamp) return digest;
  } catch (const std::exception&) {
    // Read again below, where a failure that persists is raised.
  }
  return common::Sha256::OfFile(target);
}

bool TJournalRecorder::RecordHinted(const fs::path& target, const common::TReplacementHint& hint, const TERFFile& after,
                                    const std::string& beforeSha256, TJournalChange& change,
                                    std::vector<TJournalChange>& resources) {
  if (files_->StampOf(target) != hint.oldStamp) return false;
  std::optional<TERFFile> old = ArchiveOf(hint.oldContent);
  if (!old) return false;
  change.Before = beforeSha256;
  change.ByResource = true;
  resources = ResourceChanges(change.File, change.Before, *old, after);
  return true;
}

void TJournalRecorder::FolderCreated(const fs::path& folder) {
  if (IsOwnRecord(folder)) return;
  std::lock_guard<std::mutex> guard(mutex_);
  if (const std::optional<std::string> relative = Recorded(folder)) {
    Append(FolderRecord(*relative));
    SyncRecords();
  }
}

} // namespace kestrun
