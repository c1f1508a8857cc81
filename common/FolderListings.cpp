/*
 * Finds folder entries by name whatever their ASCII letter case and resolves folder paths, from
 * the disk at each call or, while keeping is on, from stored results. Lookups fill the store on
 * first need, and notes of changes edit only listings already taken. One mutex guards the flag and
 * both maps.
 */
#include "common/FolderListings.h"

#include "common/Text.h"

#include <sys/stat.h>
#include <system_error>

namespace common {

namespace fs = std::filesystem;

namespace {

using TListing = std::map<std::string, std::set<std::string>>;

std::optional<std::pair<dev_t, ino_t>> FolderId(const fs::path& folder) {
  struct stat info {};
  // stat follows links, so a link to a folder shares that folder's id. The parent of a bare file
  // name is an empty path, which means the current folder.
  if (::stat(folder.empty() ? "." : folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return std::pair<dev_t, ino_t>{info.st_dev, info.st_ino};
}

TListing ListFolder(const fs::path& folder) {
  TListing listing;
  std::error_code ec;
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string entry = it->path().filename().string();
    // "Foo" and "foo" both go under the key "foo".
    listing[ToLowerAscii(entry)].insert(std::move(entry));
  }
  return listing;
}

// The first entry in name order that `name` matches ignoring case.
std::optional<std::string> FirstMatch(const TListing& listing, std::string_view name) {
  const auto matches = listing.find(ToLowerAscii(name));
  // The set can be empty, because deleting an entry leaves its key in place.
  if (matches == listing.end() || matches->second.empty()) return std::nullopt;
  return *matches->second.begin();
}

} // namespace

std::optional<std::string> EntryMatchingIgnoringCase(const fs::path& folder, std::string_view name) {
  return FirstMatch(ListFolder(folder), name);
}

fs::path ResolvedFolder(const fs::path& folder) {
  std::error_code ec;
  return fs::weakly_canonical(fs::absolute(folder, ec), ec);
}

void TFolderListings::Keep(bool keep) {
  std::lock_guard<std::mutex> guard(mutex_);
  keep_ = keep;
  // Cleared when turned on as well, so no earlier result survives. Calls are not counted: a single
  // Keep(false) ends keeping.
  listings_.clear();
  resolvedFolders_.clear();
}

fs::path TFolderListings::ResolvedFolder(const fs::path& folder) {
  std::unique_lock<std::mutex> guard(mutex_);
  if (!keep_) {
    guard.unlock();
    return common::ResolvedFolder(folder);
  }
  // Keyed by the path's text; only Keep drops these results, not the notes or Forget.
  const auto [known, added] = resolvedFolders_.try_emplace(folder.string());
  if (added) known->second = common::ResolvedFolder(folder);
  return known->second;
}

std::optional<std::string> TFolderListings::EntryMatchingIgnoringCase(const fs::path& folder, std::string_view name) {
  std::unique_lock<std::mutex> guard(mutex_);
  // A missing folder has no id and is not stored, so it is listed properly once it exists.
  const std::optional<TFolderId> id = keep_ ? FolderId(folder) : std::nullopt;
  if (!id) {
    guard.unlock();
    return common::EntryMatchingIgnoringCase(folder, name);
  }
  auto found = listings_.find(*id);
  // Listed under the lock, so a change noted meanwhile waits and is then applied to the stored
  // listing.
  if (found == listings_.end()) found = listings_.emplace(*id, ListFolder(folder)).first;
  return FirstMatch(found->second, name);
}

// Applies `change` to the listing of `path`'s folder, when that folder has been listed.
template <typename Change>
void TFolderListings::ChangeListing(const fs::path& path, Change change) {
  std::lock_guard<std::mutex> guard(mutex_);
  // A folder not yet listed needs no edit, since its first listing will read the change from the
  // disk.
  if (!keep_ || listings_.empty()) return;
  const std::optional<TFolderId> id = FolderId(path.parent_path());
  if (!id) return;
  if (auto found = listings_.find(*id); found != listings_.end()) change(found->second, path.filename().string());
}

void TFolderListings::NoteEntryCreated(const fs::path& path) {
  ChangeListing(path, [](TListing& listing, std::string name) {
    // Folded before the name is moved from. Noting the same name twice changes nothing in a set.
    std::string folded = ToLowerAscii(name);
    listing[std::move(folded)].insert(std::move(name));
  });
}

void TFolderListings::NoteEntryDeleted(const fs::path& path) {
  ChangeListing(path, [](TListing& listing, const std::string& name) {
    // Only the exact spelling goes: deleting "Foo" leaves "foo" to be found.
    if (auto found = listing.find(ToLowerAscii(name)); found != listing.end()) found->second.erase(name);
  });
}

void TFolderListings::Forget(const fs::path& folder) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (const std::optional<TFolderId> id = FolderId(folder)) listings_.erase(*id);
}

} // namespace common
