#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace common {

// A run that looks up many files which do not exist yet in one folder (a mod adding hundreds of files
// to the game's override folder) would list that folder once per file. While a FolderListingScope
// lives, each folder is listed once and its listing is kept true by this process's own changes: the
// host layer notes every entry it creates or deletes. The scope is for a run that holds its folders:
// a change made meanwhile by another program is not seen. Nothing is cached while a folder mirror is
// active, whose lookups bring entries over.
class FolderListingScope {
public:
  FolderListingScope();
  ~FolderListingScope();
  FolderListingScope(const FolderListingScope&) = delete;
  FolderListingScope& operator=(const FolderListingScope&) = delete;
};

// The name of the entry of `folder` that matches `name` ignoring ASCII case, the first in name order
// when several do; nothing when none does.
std::optional<std::string> EntryMatchingIgnoringCase(const std::filesystem::path& folder, std::string_view name);

// `folder` as an absolute path with its links and "." and ".." steps resolved as far as it exists (its
// weakly canonical form). While a FolderListingScope lives, each spelling is resolved once.
std::filesystem::path ResolvedFolder(const std::filesystem::path& folder);

// The host layer's notes of its own changes: `path` was created (or renamed into place), or deleted.
void NoteEntryCreated(const std::filesystem::path& path);
void NoteEntryDeleted(const std::filesystem::path& path);

} // namespace common
