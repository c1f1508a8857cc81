#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>

namespace common {

// A run that looks up many files which do not exist yet in one folder (a mod adding hundreds of files
// to the game's override folder) would list that folder once per file. While its listings are kept
// (Keep), each folder is listed once and its listing is kept true by the changes its owner notes: the
// file system that owns it notes every entry it creates or deletes. Listings are kept only for a run
// that holds its folders: a change made meanwhile by another program, or outside the owner, is not seen.
// Until then every answer is taken from the disk afresh.
class TFolderListings {
public:
  // Keeps listings from now on, or forgets them all and keeps none.
  void Keep(bool keep);

  // The name of the entry of `folder` that matches `name` ignoring ASCII case, the first in name order
  // when several do; nothing when none does.
  std::optional<std::string> EntryMatchingIgnoringCase(const std::filesystem::path& folder, std::string_view name);
  // `folder` as an absolute path with its links and "." and ".." steps resolved as far as it exists (its
  // weakly canonical form); each spelling resolved once while listings are kept.
  std::filesystem::path ResolvedFolder(const std::filesystem::path& folder);

  // The owner's notes of its own changes: `path` was created (or renamed into place), or deleted.
  void NoteEntryCreated(const std::filesystem::path& path);
  void NoteEntryDeleted(const std::filesystem::path& path);
  // Entries of `folder` went in a way not noted one by one: its listing is taken afresh when next needed.
  void Forget(const std::filesystem::path& folder);

private:
  // A folder is known by its device and inode, so that every spelling of its path shares one listing.
  using TFolderId = std::pair<dev_t, ino_t>;
  // Each name folded to lower case, with the entries it matches in name order.
  using TListing = std::map<std::string, std::set<std::string>>;
  template <typename Change>
  void ChangeListing(const std::filesystem::path& path, Change change);

  std::mutex mutex_;
  bool keep_ = false;
  std::map<TFolderId, TListing> listings_;
  std::map<std::string, std::filesystem::path> resolvedFolders_;
};

// The entry of `folder` that matches `name` ignoring ASCII case, from the disk (see
// TFolderListings::EntryMatchingIgnoringCase).
std::optional<std::string> EntryMatchingIgnoringCase(const std::filesystem::path& folder, std::string_view name);

// `folder` resolved from the disk (see TFolderListings::ResolvedFolder).
std::filesystem::path ResolvedFolder(const std::filesystem::path& folder);

} // namespace common
