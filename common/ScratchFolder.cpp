#include "common/ScratchFolder.h"

#include "common/Errors.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace common {

namespace fs = std::filesystem;

namespace {

// The length of the random part mkdtemp fills in.
constexpr size_t kRandomLength = 6;

// The owner's process id in a scratch folder's name: `prefix` + digits + "-" + six letters or digits.
std::optional<pid_t> OwnerOf(std::string_view name, std::string_view prefix) {
  if (name.size() < prefix.size() + 2 + kRandomLength || name.substr(0, prefix.size()) != prefix) return std::nullopt;
  const std::string_view random = name.substr(name.size() - kRandomLength);
  for (char c : random) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return std::nullopt;
  }
  if (name[name.size() - kRandomLength - 1] != '-') return std::nullopt;
  const std::string_view digits = name.substr(prefix.size(), name.size() - kRandomLength - 1 - prefix.size());
  if (digits.empty() || digits.front() == '0') return std::nullopt;
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (error != std::errc() || end != digits.data() + digits.size() || pid <= 0) return std::nullopt;
  return pid;
}

// False only when the system says no process has the id: a process of another user still counts.
bool ProcessAlive(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

} // namespace

ScratchFolder::ScratchFolder(const std::string& prefix, const fs::path& base) {
  std::error_code ec;
  const fs::path folder = base.empty() ? fs::temp_directory_path(ec) : base;
  const std::string pattern =
      (folder / (prefix + std::to_string(::getpid()) + "-" + std::string(kRandomLength, 'X'))).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (ec || ::mkdtemp(name.data()) == nullptr) {
    throw EFileCreateError(pattern, ec ? ec : ReasonOf(errno));
  }
  path_ = name.data();
}

ScratchFolder::~ScratchFolder() {
  // Nothing of the player's is in it; what cannot be deleted now stays in the temporary folder,
  // which the system empties.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

int ScratchFolder::RemoveAbandoned(const std::string& prefix) {
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec);
  if (ec) return 0;
  int removed = 0;
  for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    const std::optional<pid_t> owner = OwnerOf(it->path().filename().string(), prefix);
    if (!owner || ProcessAlive(*owner)) continue;
    // Not through a link, and only this user's: the temporary folder is shared.
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) continue;
    // remove_all deletes links inside as links, never what they lead to. What cannot be deleted now
    // (a file another user put there) stays for the next run to try again.
    std::error_code removal;
    if (fs::remove_all(it->path(), removal) > 0 && !removal) ++removed;
  }
  return removed;
}

} // namespace common
