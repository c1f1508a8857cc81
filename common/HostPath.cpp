#include "common/HostPath.h"

#include "common/FileHelpers.h"
#include "common/FileSystem.h"
#include "common/FolderListings.h"
#include "common/Text.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace common {

namespace fs = std::filesystem;

fs::path ResolveChild(const fs::path& folder, std::string_view name, TFolderListings* listings) {
  const fs::path exact = folder / fs::path(std::string(name));
  std::error_code ec;
  if (fs::exists(fs::symlink_status(exact, ec))) return exact;
  const std::optional<std::string> match =
      listings != nullptr ? listings->EntryMatchingIgnoringCase(folder, name) : EntryMatchingIgnoringCase(folder, name);
  return match ? folder / *match : exact;
}

std::optional<fs::path> ExistingChildFile(const fs::path& folder, std::string_view name) {
  return HostFileSystem().ExistingChildFile(folder, name);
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
  return HostFileSystem().ResolveBelow(base, relative);
}

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("\\/:") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

namespace {

bool HasParentStep(const fs::path& path) {
  return std::any_of(path.begin(), path.end(), [](const fs::path& part) { return part == ".."; });
}

// Whether `path` stays below `folder` when it is spelled as `folder` followed by names: it does when none
// of those names is a link, which could lead anywhere. A name that does not exist has nothing below it
// that could. Nothing when the spelling or a link leaves the answer to the full resolution: a ".." step
// in either path, which after a link climbs somewhere else than its spelling says.
std::optional<bool> BelowBySpelling(const fs::path& path, const fs::path& folder) {
  if (HasParentStep(path) || HasParentStep(folder)) return std::nullopt;
  const fs::path base = AbsolutePath(folder);
  const fs::path full = AbsolutePath(path);
  if (base.empty() || full.empty()) return std::nullopt;
  const fs::path relative = full.lexically_relative(base);
  if (relative.empty() || HasParentStep(relative)) return std::nullopt;
  fs::path walked = base;
  for (const fs::path& part : relative) {
    if (part.empty() || part == ".") continue;
    walked /= part;
    struct stat info {};
    if (::lstat(walked.c_str(), &info) != 0) {
      if (errno == ENOENT) return true;
      return std::nullopt;
    }
    if (S_ISLNK(info.st_mode)) return std::nullopt;
  }
  return true;
}

// Where `path` goes on past every part of `folder`, both already in the form to compare; nothing when
// it does not begin with them.
std::optional<fs::path::iterator> PastParts(const fs::path& path, const fs::path& folder) {
  auto t = path.begin();
  for (const fs::path& part : folder) {
    if (part.empty()) continue; // trailing separator of the folder
    if (t == path.end() || part != *t) return std::nullopt;
    ++t;
  }
  return t;
}

bool StartsWithParts(const fs::path& path, const fs::path& folder) { return PastParts(path, folder).has_value(); }

} // namespace

bool IsBelow(const fs::path& path, const fs::path& folder, TBelowRule rule) {
  if (rule == TBelowRule::BySpelling) return StartsWithParts(path.lexically_normal(), folder.lexically_normal());
  // Most paths are checked by their spelling and a status per name below the folder, instead of
  // resolving every name of both paths.
  if (const std::optional<bool> below = BelowBySpelling(path, folder)) return *below;
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(fs::absolute(folder, ec), ec);
  const fs::path target = fs::weakly_canonical(fs::absolute(path, ec), ec);
  return StartsWithParts(target, root);
}

std::optional<fs::path> RelativeBelow(const fs::path& path, const fs::path& folder) {
  const fs::path normal = path.lexically_normal();
  const std::optional<fs::path::iterator> rest = PastParts(normal, folder.lexically_normal());
  if (!rest) return std::nullopt;
  fs::path relative;
  for (auto part = *rest; part != normal.end(); ++part) {
    if (!part->empty()) relative /= *part;
  }
  return relative.empty() ? fs::path(".") : relative;
}

fs::path ResolvedPath(const fs::path& path, TFolderListings* listings) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  if (ec) return path;
  const fs::path name = absolute.filename();
  if (name.empty() || name == "." || name == "..") return fs::weakly_canonical(absolute, ec);
  // A name that is no link resolves to its folder's resolution and itself.
  struct stat info {};
  const bool link = ::lstat(absolute.c_str(), &info) == 0 ? S_ISLNK(info.st_mode) : errno != ENOENT;
  if (link) return fs::weakly_canonical(absolute, ec);
  const fs::path folder = absolute.parent_path();
  return (listings != nullptr ? listings->ResolvedFolder(folder) : ResolvedFolder(folder)) / name;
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
  return HostFileSystem().ResolveInside(root, relative);
}

std::string UnsafePathMessage(const fs::path& path, const std::string& root) {
  return "Unsafe path refused: " + path.string() + " leads out of the " + root + " folder";
}

std::string WithTrailingSeparator(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  return folder;
}

fs::path WithoutTrailingSeparator(const fs::path& folder) {
  std::string text = folder.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::string FolderName(std::string_view folder) {
  return WithoutTrailingSeparator(fs::path(folder)).filename().string();
}

std::string ProgramFolderOf(const char* argv0) {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec || self.empty()) self = fs::absolute(argv0 ? argv0 : ".", ec);
  return WithTrailingSeparator(self.parent_path().string());
}

} // namespace common
