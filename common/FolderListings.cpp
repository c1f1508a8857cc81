#include "common/FolderListings.h"

#include "common/FolderMirror.h"
#include "common/Text.h"

#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <utility>

namespace common {

namespace fs = std::filesystem;

namespace {

// A folder is known by its device and inode, so that every spelling of its path shares one listing.
using TFolderId = std::pair<dev_t, ino_t>;
// Each name folded to lower case, with the entries it matches in name order.
using TListing = std::map<std::string, std::set<std::string>>;

std::optional<TFolderId> FolderId(const fs::path& folder) {
  struct stat info {};
  if (::stat(folder.empty() ? "." : folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return TFolderId{info.st_dev, info.st_ino};
}

TListing ListFolder(const fs::path& folder) {
  TListing listing;
  std::error_code ec;
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string entry = it->path().filename().string();
    listing[ToLowerAscii(entry)].insert(std::move(entry));
  }
  return listing;
}

// The first entry in name order that `name` matches ignoring case.
std::optional<std::string> FirstMatch(const TListing& listing, std::string_view name) {
  const auto matches = listing.find(ToLowerAscii(name));
  if (matches == listing.end() || matches->second.empty()) return std::nullopt;
  return *matches->second.begin();
}

std::mutex cacheMutex;
int openScopes = 0;
std::map<TFolderId, TListing> listings;
std::map<std::string, fs::path> resolvedFolders;

bool Caching() { return openScopes > 0 && !MirrorActive(); }

// Applies `change` to the listing of `path`'s folder, when that folder has been listed.
template <typename Change>
void ChangeListing(const fs::path& path, Change change) {
  std::lock_guard<std::mutex> guard(cacheMutex);
  if (!Caching() || listings.empty()) return;
  const std::optional<TFolderId> id = FolderId(path.parent_path());
  if (!id) return;
  if (auto found = listings.find(*id); found != listings.end()) change(found->second, path.filename().string());
}

} // namespace

FolderListingScope::FolderListingScope() {
  std::lock_guard<std::mutex> guard(cacheMutex);
  ++openScopes;
}

FolderListingScope::~FolderListingScope() {
  std::lock_guard<std::mutex> guard(cacheMutex);
  if (--openScopes == 0) {
    listings.clear();
    resolvedFolders.clear();
  }
}

fs::path ResolvedFolder(const fs::path& folder) {
  const auto resolve = [&folder] {
    std::error_code ec;
    return fs::weakly_canonical(fs::absolute(folder, ec), ec);
  };
  std::unique_lock<std::mutex> guard(cacheMutex);
  if (!Caching()) {
    guard.unlock();
    return resolve();
  }
  const auto [known, added] = resolvedFolders.try_emplace(folder.string());
  if (added) known->second = resolve();
  return known->second;
}

std::optional<std::string> EntryMatchingIgnoringCase(const fs::path& folder, std::string_view name) {
  std::unique_lock<std::mutex> guard(cacheMutex);
  const std::optional<TFolderId> id = Caching() ? FolderId(folder) : std::nullopt;
  if (!id) {
    guard.unlock();
    return FirstMatch(ListFolder(folder), name);
  }
  auto found = listings.find(*id);
  if (found == listings.end()) found = listings.emplace(*id, ListFolder(folder)).first;
  return FirstMatch(found->second, name);
}

void NoteEntryCreated(const fs::path& path) {
  ChangeListing(path, [](TListing& listing, std::string name) {
    std::string folded = ToLowerAscii(name);
    listing[std::move(folded)].insert(std::move(name));
  });
}

void NoteEntryDeleted(const fs::path& path) {
  ChangeListing(path, [](TListing& listing, const std::string& name) {
    if (auto found = listing.find(ToLowerAscii(name)); found != listing.end()) found->second.erase(name);
  });
}

} // namespace common
