#include "patcher/engine/ResourceStore.h"

#include "common/AtomicFile.h"
#include "common/FileHelpers.h"
#include "common/Text.h"
#include "patcher/engine/UKestrun.h"
#include "patcher/engine/UPatchFileHandler.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <set>
#include <thread>
#include <vector>
#include <system_error>

namespace kestrun {

namespace fs = std::filesystem;

namespace {

// Held archives are written and let go before more than this is held: a mod that touches many large
// module archives must not hold them all in memory at once.
constexpr size_t kHeldBytesLimit = size_t{512} << 20;

// Runs job(0) ... job(count - 1) on up to kWriters threads. An archive's durable writes mostly wait
// for the disk, and the waits of several archives overlap.
constexpr size_t kWriters = 4;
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
  if (added) {
    std::error_code ec;
    known->second = fs::weakly_canonical(fs::absolute(file, ec), ec).string();
  }
  return known->second;
}

TResourceStore::THeldArchive& TResourceStore::Hold(const fs::path& file) {
  const std::string key = KeyOf(file);
  if (auto found = held_.find(key); found != held_.end()) return found->second;
  if (heldBytes_ > kHeldBytesLimit) WriteHeldArchives();
  const std::string bytes = common::ReadWholeFile(file);
  THeldArchive loaded{file, TERFFile(), bytes.size()};
  loaded.archive.LoadFromBytes(bytes);
  heldBytes_ += loaded.bytes;
  return held_.emplace(key, std::move(loaded)).first->second;
}

const TERFFile& TResourceStore::Archive(const fs::path& file) { return Hold(file).archive; }

std::optional<std::string> TResourceStore::Read(const TResourceLocation& where) {
  if (!where.InArchive()) {
    if (!common::FileExists(where.file)) return std::nullopt;
    return common::ReadWholeFile(where.file);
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
    common::ClearReadOnly(where.file);
    common::AtomicFile::WriteWholeFile(where.file, bytes);
    return;
  }
  Hold(where.file).archive.Put(where.resource->resRef, where.resource->type, std::move(bytes));
}

void TResourceStore::WriteArchives(const std::vector<const THeldArchive*>& archives) {
  struct TWrite {
    const THeldArchive* held = nullptr;
    std::optional<fs::path> backup;
    bool backedUp = false;
    std::exception_ptr failure;
  };
  std::vector<TWrite> writes;
  std::set<std::string> backupNames;
  for (const THeldArchive* held : archives) {
    if (!held->archive.Changed()) continue;
    TWrite& write = writes.emplace_back();
    write.held = held;
    try {
      write.backup = files_.BackupTarget(held->file);
    } catch (...) {
      write.failure = std::current_exception();
    }
    // Of two archives of one name, the first one's backup is the one kept, as one after the other.
    if (write.backup && !backupNames.insert(common::ToLowerAscii(write.backup->filename().string())).second) {
      write.backup.reset();
    }
  }
  RunConcurrently(writes.size(), [&writes](size_t i) {
    TWrite& write = writes[i];
    if (write.failure) return;
    try {
      // The player's archive is replaced only once its backup is complete.
      if (write.backup) {
        common::CopyFileContents(write.held->file, *write.backup);
        write.backedUp = true;
      }
      write.held->archive.SaveToFile(write.held->file);
    } catch (...) {
      write.failure = std::current_exception();
    }
  });
  // Every archive was tried even when one could not be written: one refusal must not cost the
  // others their changes. The first failure is raised, the others are error lines.
  std::exception_ptr firstFailure;
  for (const TWrite& write : writes) {
    if (write.backedUp) {
      files_.NoteBackup(*write.backup);
      files_.ReportBackup(write.held->file);
    }
    if (!write.failure) continue;
    if (!firstFailure) {
      firstFailure = write.failure;
      continue;
    }
    try {
      std::rethrow_exception(write.failure);
    } catch (const std::exception& failure) {
      files_.Report(failure.what() + EngineFailureTag(failure).value_or(""), llError);
    }
  }
  if (firstFailure) std::rethrow_exception(firstFailure);
}

void TResourceStore::WriteHeldArchives() {
  std::map<std::string, THeldArchive> writing;
  writing.swap(held_);
  heldBytes_ = 0;
  std::vector<const THeldArchive*> archives;
  for (const auto& [key, held] : writing) archives.push_back(&held);
  WriteArchives(archives);
}

void TResourceStore::Release(const fs::path& file) {
  auto found = held_.find(KeyOf(file));
  if (found == held_.end()) return;
  THeldArchive held = std::move(found->second);
  held_.erase(found);
  heldBytes_ -= held.bytes;
  WriteArchives({&held});
}

} // namespace kestrun
