#include "patcher/engine/ResourceStore.h"

#include "common/AtomicFile.h"
#include "common/FileHelpers.h"
#include "patcher/engine/UKestrun.h"
#include "patcher/engine/UPatchFileHandler.h"

#include <exception>
#include <system_error>

namespace kestrun {

namespace fs = std::filesystem;

namespace {

// Held archives are written and let go before more than this is held: a mod that touches many large
// module archives must not hold them all in memory at once.
constexpr size_t kHeldBytesLimit = size_t{512} << 20;

} // namespace

std::string TResourceStore::KeyOf(const fs::path& file) {
  std::error_code ec;
  return fs::weakly_canonical(fs::absolute(file, ec), ec).string();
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

bool TResourceStore::BackUp(const TResourceLocation& where) { return files_.BackUp(where.file); }

void TResourceStore::Write(const TResourceLocation& where, std::string bytes) {
  if (!where.InArchive()) {
    common::ClearReadOnly(where.file);
    common::AtomicFile::WriteWholeFile(where.file, bytes);
    return;
  }
  Hold(where.file).archive.Put(where.resource->resRef, where.resource->type, std::move(bytes));
}

void TResourceStore::WriteIfChanged(const THeldArchive& held) {
  if (held.archive.Changed()) held.archive.SaveToFile(held.file);
}

void TResourceStore::WriteHeldArchives() {
  // Every archive is tried and let go even when one cannot be written: one refusal must not cost the
  // others their changes. The first failure is raised afterwards.
  std::map<std::string, THeldArchive> writing;
  writing.swap(held_);
  heldBytes_ = 0;
  std::exception_ptr firstFailure;
  for (const auto& [key, held] : writing) {
    try {
      WriteIfChanged(held);
    } catch (const std::exception& failure) {
      if (!firstFailure) {
        firstFailure = std::current_exception();
      } else {
        files_.Report(failure.what() + EngineFailureTag(failure).value_or(""), llError);
      }
    }
  }
  if (firstFailure) std::rethrow_exception(firstFailure);
}

void TResourceStore::Release(const fs::path& file) {
  auto found = held_.find(KeyOf(file));
  if (found == held_.end()) return;
  THeldArchive held = std::move(found->second);
  held_.erase(found);
  heldBytes_ -= held.bytes;
  WriteIfChanged(held);
}

} // namespace kestrun
