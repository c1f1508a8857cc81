#pragma once

#include <filesystem>
#include <string_view>

namespace unweave {

// Result of a file search: whether a file was found and where.
struct TFindResult {
  bool Found = false;
  std::filesystem::path FoundPath;
};

// Depth-first search of `folder` for a file named `name` (ignoring ASCII case). The entries of a folder are
// taken in listing order (ListFolder); a matching file stops the whole search; with `recurse`, a subfolder is
// searched completely before the next entry. The folder's own files count. Linked folders are not entered
// (they could lead outside the game or round in a circle), and the depth is bounded.
TFindResult RecurseFiles_FindFile(const std::filesystem::path& folder, std::string_view name, bool recurse);

} // namespace unweave
