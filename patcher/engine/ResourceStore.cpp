#include "patcher/engine/ResourceStore.h"

#include "common/FileSystem.h"
#include "common/FileHelpers.h"
#include "common/HostPath.h"
#include "common/Text.h"
#include "patcher/engine/EngineErrors.h"
#include "patcher/engine/UPatchFileHandler.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <iterator>
#include <set>
#include <thread>
#include <vector>
#include <system_error>

namespace kestrun {

namespace fs = std::filesystem;

namespace {

// How the plan knows a destination: the same text in any letter case, with either separator.
std::string PlanKey(std::string_view destination) {
  std::string key = common::ToLowerAscii(destination);
  std::replace(key.begin(), key.end(), '\\', '/');
  return key;
}

// Runs job(0) ... job(count - 1) on up to kWriters threads. An archive's durable writes mostly wait
// for the disk, and the waits of several archives overlap.
constexpr size_t kWriters = 4;
// Archives let go are written this many at once, or when the list ends.
constexpr size_t kWrittenTogether = 4;
void RunConcurrently(size_t count, const std::function<void(size_t)>& job) {
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < count; i = next++) job(i);
  };
  std::vector<std::thread> helpers;
  for (size_t t = 1; t < std::min(kWriters, count); ++t) helpers.emplace_back(work);
  work();
  for (std::thread& helper : helpers) helper.join();
}

} // namespace

const std::string& TResourceStore::KeyOf(const fs::path& file) {
  // Every section aimed at an archive asks for its key; the file system is asked once per spelling.
  auto [known, added] = keys_.try_emplace(file.string());
  if (added) known->second = files_.Files().ResolvedPath(file).string();
  return known->second;
}

TResourceStore::THeldArchive& TResourceStore::Hold(const fs::path& file, std::string_view namedAs) {
  const std::string key = KeyOf(file);
  // An archive being written is read again once it is: its changes are then on disk.
  if (IsBeingWritten(key)) FinishWriting();
  auto found = held_.find(key);
  const auto waiting = std::find_if(done_.begin(), done_.end(), [&](const THeldArchive& d) { return d.key == key; });
  if (found == held_.end() && waiting != done_.end()) {
    // Let go but not yet written: its changes so far are kept by holding it again.
    found = held_.emplace(key, std::move(*waiting)).first;
    done_.erase(waiting);
  }
  if (found == held_.end()) {
    MakeRoom();
    const auto copy = copies_.find(key);
    THeldArchive loaded{key, file, nullptr, std::nullopt, TERFFile(), {}, 0, copy != copies_.end()};
    if (loaded.fromCopy) {
      // Not on disk yet: the file there (if any) is still the player's, and the journal reads it.
      loaded.loaded = copy->second.second;
    } else {
      // Read into bytes of its own, which its resources then share instead of copying.
      // Told before the read, so that a change while reading makes the file another one.
      loaded.identity = files_.Files().StampOf(file);
      loaded.loaded = std::make_shared<const std::string>(files_.Files().ReadWholeFile(file));
    }
    loaded.archive.LoadFromBytes(loaded.loaded);
    // The archive's write now puts the copy on disk.
    if (loaded.fromCopy) copies_.erase(copy);
    found = held_.emplace(key, std::move(loaded)).first;
  }
  THeldArchive& held = found->second;
  held.lastUsed = ++uses_;
  if (!namedAs.empty()) held.namedAs.insert(PlanKey(namedAs));
  return held;
}

size_t TResourceStore::NextUse(const THeldArchive& held) const {
  size_t next = SIZE_MAX;
  for (const std::string& name : held.namedAs) {
    const auto planned = plan_.find(name);
    if (planned == plan_.end()) continue;
    const std::vector<size_t>& entries = planned->second;
    const auto later = std::lower_bound(entries.begin(), entries.end(), nextEntry_);
    if (later != entries.end()) next = std::min(next, *later);
  }
  return next;
}

void TResourceStore::MakeRoom() {
  while (held_.size() >= kMaxHeldArchives) {
    const auto evicted = std::max_element(held_.begin(), held_.end(), [this](const auto& a, const auto& b) {
      const size_t nextA = NextUse(a.second);
      const size_t nextB = NextUse(b.second);
      return nextA != nextB ? nextA < nextB : a.second.lastUsed > b.second.lastUsed;
    });
    LetGo(evicted);
  }
}

const TERFFile& TResourceStore::Archive(const fs::path& file, std::string_view namedAs) {
  return Hold(file, namedAs).archive;
}

std::optional<std::string> TResourceStore::Read(const TResourceLocation& where) {
  if (!where.InArchive()) {
    if (!HoldsCopy(where.file) && !files_.Files().FileExists(where.file)) return std::nullopt;
    return ReadFile(where.file);
  }
  const TERFResource* resource = Archive(where.file).Find(where.resource->resRef, where.resource->type);
  if (resource == nullptr) return std::nullopt;
  return resource->data;
}

bool TResourceStore::BackUp(const TResourceLocation& where) {
  // An archive is backed up when it is written: until then the file on disk is the player's.
  if (where.InArchive()) return false;
  return files_.BackUp(where.file);
}

void TResourceStore::Write(const TResourceLocation& where, std::string bytes) {
  if (!where.InArchive()) {
    DropCopy(where.file);
    files_.Files().ClearReadOnly(where.file);
    files_.Files().ReplaceWholeFile(where.file, bytes);
    return;
  }
  Hold(where.file, where.shownAs).archive.Put(where.resource->resRef, where.resource->type, std::move(bytes));
}

std::vector<TResourceStore::TWrite> TResourceStore::PrepareWrites(const std::vector<THeldArchive>& archives) {
  std::vector<TWrite> writes;
  std::set<std::string> backupNames;
  for (const THeldArchive& held : archives) {
    if (!held.archive.Changed() && !held.fromCopy) continue;
    TWrite& write = writes.emplace_back();
    write.held = &held;
    try {
      // A copy of the mod's holds nothing of the player's to back up.
      if (!held.fromCopy) write.backup = files_.BackupTarget(held.file);
    } catch (...) {
      write.failure = std::current_exception();
    }
    // Of two archives of one name, the first one's backup is the one kept, as one after the other.
    if (write.backup && !backupNames.insert(common::ToLowerAscii(write.backup->filename().string())).second) {
      write.backup.reset();
    }
  }
  return writes;
}

void TResourceStore::CarryOutWrites(std::vector<TWrite>& writes, common::TFileSystem& files) {
  RunConcurrently(writes.size(), [&writes, &files](size_t i) {
    TWrite& write = writes[i];
    if (write.failure) return;
    const THeldArchive& held = *write.held;
    std::optional<common::FileStamp> identity = held.identity;
    try {
      // The player's archive is replaced only once its backup is complete.
      if (write.backup) {
        if (identity && files.StampOf(held.file) == identity) {
          // Still the archive loaded: kept under a second name, which changes its stamp but not its bytes.
          files.KeepUnalteredCopy(held.file, *write.backup, common::TFolderSync::Now);
          identity = files.StampOf(held.file);
        } else {
          files.ReplaceWholeFile(*write.backup, *held.loaded);
        }
        write.backedUp = true;
      }
      // The bytes loaded go down with the replacement, so that a file system that records the archive's
      // resource changes compares the two versions held here instead of reading the file again.
      common::TReplacementHint replaced;
      if (identity) replaced = {.oldContent = held.loaded, .oldStamp = *identity, .newContent = {}};
      if (held.archive.Changed()) {
        held.archive.SaveToFile(held.file, files, std::move(replaced));
      } else {
        // A copy no list changed goes down byte for byte.
        files.ReplaceWholeFile(held.file, *held.loaded);
      }
    } catch (...) {
      write.failure = std::current_exception();
    }
  });
}

void TResourceStore::ReportWrites(const std::vector<TWrite>& writes) {
  for (const TWrite& write : writes) {
    if (write.backedUp) {
      files_.NoteBackup(*write.backup);
      files_.ReportBackup(write.held->file);
    }
    if (write.failure) KeepFailure(write.failure);
  }
}

void TResourceStore::FinishWriting() {
  if (!writing_) return;
  const std::unique_ptr<TBatch> batch = std::move(writing_);
  batch->done.wait();
  ReportWrites(batch->writes);
}

bool TResourceStore::IsBeingWritten(const std::string& key) const {
  return writing_ && std::any_of(writing_->archives.begin(), writing_->archives.end(),
                                 [&key](const THeldArchive& held) { return held.key == key; });
}

void TResourceStore::KeepFailure(const std::exception_ptr& failure) {
  if (!keptFailure_) {
    keptFailure_ = failure;
    return;
  }
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& later) {
    files_.Report(later.what() + EngineFailureTag(later).value_or(""), llError);
  }
}

void TResourceStore::RaiseKeptFailure() {
  if (!keptFailure_) return;
  std::exception_ptr failure;
  std::swap(failure, keptFailure_);
  std::rethrow_exception(failure);
}

void TResourceStore::PlanEntries(const std::vector<std::string>& destinations) {
  plan_.clear();
  nextEntry_ = 0;
  for (size_t entry = 0; entry < destinations.size(); ++entry) {
    if (!destinations[entry].empty()) plan_[PlanKey(destinations[entry])].push_back(entry);
  }
}

void TResourceStore::EntryDone(size_t index) {
  nextEntry_ = index + 1;
  for (auto held = held_.begin(); held != held_.end();) {
    const auto next = std::next(held);
    // Only an archive reached through a planned destination is known to be done with.
    if (!held->second.namedAs.empty() && NextUse(held->second) == SIZE_MAX) LetGo(held);
    held = next;
  }
}

void TResourceStore::WriteHeldArchives() {
  plan_.clear();
  nextEntry_ = 0;
  for (auto& [key, held] : held_) done_.push_back(std::move(held));
  held_.clear();
  WriteDone(true);
  RaiseKeptFailure();
}

void TResourceStore::WriteDone(bool wait) {
  // One batch at a time: the next one's backups must know which the last one made.
  FinishWriting();
  if (!done_.empty()) {
    auto batch = std::make_unique<TBatch>();
    batch->archives.swap(done_);
    batch->writes = PrepareWrites(batch->archives);
    TBatch* const started = batch.get();
    common::TFileSystem& files = files_.Files();
    started->done = std::async(std::launch::async, [started, &files] { CarryOutWrites(started->writes, files); });
    writing_ = std::move(batch);
  }
  if (wait) FinishWriting();
}

void TResourceStore::WaitForWriting() noexcept {
  if (writing_) writing_->done.wait();
}

void TResourceStore::Release(const fs::path& file) {
  const auto found = held_.find(KeyOf(file));
  if (found != held_.end()) {
    done_.push_back(std::move(found->second));
    held_.erase(found);
  }
  // The file may also be one let go and not yet written.
  WriteDone(true);
  RaiseKeptFailure();
}

void TResourceStore::HoldCopy(const fs::path& file, std::string bytes) {
  copies_[KeyOf(file)] = {file, std::make_shared<const std::string>(std::move(bytes))};
}

bool TResourceStore::HoldsCopy(const fs::path& file) { return !copies_.empty() && copies_.count(KeyOf(file)) > 0; }

std::optional<fs::path> TResourceStore::HeldCopyIn(const fs::path& folder, std::string_view name) {
  if (copies_.empty()) return std::nullopt;
  const std::string folderKey = KeyOf(folder);
  for (const auto& [key, copy] : copies_) {
    const fs::path& file = copy.first;
    if (common::EqualsIgnoreCase(file.filename().string(), name) && KeyOf(file.parent_path()) == folderKey) return file;
  }
  return std::nullopt;
}

void TResourceStore::DropCopy(const fs::path& file) {
  if (!copies_.empty()) copies_.erase(KeyOf(file));
}

std::string TResourceStore::ReadFile(const fs::path& file) {
  const auto copy = copies_.empty() ? copies_.end() : copies_.find(KeyOf(file));
  if (copy != copies_.end()) return *copy->second.second;
  return files_.Files().ReadWholeFile(file);
}

void TResourceStore::WriteHeldCopies() {
  for (auto& [key, copy] : std::exchange(copies_, {})) {
    try {
      files_.Files().ReplaceWholeFile(copy.first, *copy.second);
    } catch (...) {
      KeepFailure(std::current_exception());
    }
  }
  RaiseKeptFailure();
}

void TResourceStore::LetGo(std::map<std::string, THeldArchive>::iterator held) {
  done_.push_back(std::move(held->second));
  held_.erase(held);
  // A few are written at once, while the list goes on: the waits of their durable writes overlap
  // with each other and with the list's work.
  if (done_.size() >= kWrittenTogether) WriteDone(false);
}

} // namespace kestrun
