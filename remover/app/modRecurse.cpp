/*
 * Looks for one file name in a folder tree; Search fills a result shared by all levels, and its
 * true return unwinds the whole recursion.
 */
#include "remover/app/modRecurse.h"

#include "common/Text.h"
#include "remover/app/Common.h"

#include <system_error>

namespace unweave {

namespace fs = std::filesystem;

namespace {

// The start folder is depth 0, so folders down to depth 64 are listed and deeper ones skipped.
constexpr int kMaxDepth = 64;

bool Search(const fs::path& folder, std::string_view name, bool recurse, int depth, TFindResult& result) {
  for (const fs::directory_entry& entry : ListFolder(folder)) {
    std::error_code ec;
    const fs::file_status linkStatus = entry.symlink_status(ec);
    if (ec) continue;
    if (fs::is_directory(linkStatus)) {
      if (recurse && depth < kMaxDepth && Search(entry.path(), name, recurse, depth + 1, result)) return true;
      continue;
    }
    // Links to folders are passed over; other links are still compared by name.
    if (fs::is_symlink(linkStatus) && entry.is_directory(ec)) continue;
    if (common::EqualsIgnoreCase(entry.path().filename().string(), name)) {
      result.Found = true;
      result.FoundPath = entry.path();
      return true;
    }
  }
  return false;
}

} // namespace

TFindResult RecurseFiles_FindFile(const fs::path& folder, std::string_view name, bool recurse) {
  TFindResult result;
  if (IsFolder(folder)) Search(folder, name, recurse, 0, result);
  return result;
}

} // namespace unweave
