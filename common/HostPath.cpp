#include "common/HostPath.h"

#include "common/FolderListings.h"
#include "common/FolderMirror.h"
#include "common/Text.h"

#include <algorithm>
#include <system_error>
#include <unistd.h>

namespace common {

namespace fs = std::filesystem;

fs::path ResolveChild(const fs::path& folder, std::string_view name) {
  MirrorBeforeLookup(folder, name);
  const fs::path exact = folder / fs::path(std::string(name));
  std::error_code ec;
  if (fs::exists(fs::symlink_status(exact, ec))) return exact;
  const std::optional<std::string> match = EntryMatchingIgnoringCase(folder, name);
  return match ? folder / *match : exact;
}

std::vector<std::string> SplitInstructionPath(std::string_view relative) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : relative) {
    if (c == '\\' || c == '/') {
      if (!current.empty()) parts.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) parts.push_back(std::move(current));
  return parts;
}

fs::path ResolveBelow(const fs::path& base, std::string_view relative) {
  fs::path result = base;
  for (const std::string& part : SplitInstructionPath(relative)) {
    if (part == ".") continue;
    result = part == ".." ? result / ".." : ResolveChild(result, part);
  }
  return result;
}

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("\\/:") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

bool IsBelow(const fs::path& path, const fs::path& folder) {
  MirrorBeforeUse(path);
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(fs::absolute(folder, ec), ec);
  const fs::path target = fs::weakly_canonical(fs::absolute(path, ec), ec);
  auto r = root.begin();
  auto t = target.begin();
  for (; r != root.end(); ++r, ++t) {
    if (r->empty()) continue; // trailing separator of the folder
    if (t == target.end() || *r != *t) return false;
  }
  return true;
}

fs::path AbsolutePath(const fs::path& path) {
  if (path.empty()) return path;
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) return path;
  absolute = absolute.lexically_normal();
  if (!absolute.has_filename() && absolute != absolute.root_path()) absolute = absolute.parent_path();
  return absolute;
}

bool IsSafeRelativePath(std::string_view relative) {
  if (relative.empty() || relative.front() == '\\' || relative.front() == '/') return false;
  if (relative.find_first_of(std::string_view(":\0", 2)) != std::string_view::npos) return false;
  const std::vector<std::string> parts = SplitInstructionPath(relative);
  return !parts.empty() && std::none_of(parts.begin(), parts.end(), [](const std::string& p) { return p == ".."; });
}

std::optional<fs::path> ResolveInside(const fs::path& root, std::string_view relative) {
  if (!IsSafeRelativePath(relative)) return std::nullopt;
  fs::path resolved = ResolveBelow(root, relative);
  if (!IsBelow(resolved, root)) return std::nullopt;
  return resolved;
}

std::string WithTrailingSeparator(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  return folder;
}

std::string ProgramFolderOf(const char* argv0) {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec || self.empty()) self = fs::absolute(argv0 ? argv0 : ".", ec);
  return WithTrailingSeparator(self.parent_path().string());
}

} // namespace common
