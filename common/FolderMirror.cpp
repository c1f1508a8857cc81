/*
 * Lets a run work on copies of real folders, made piece by piece inside a scratch folder as paths
 * are touched. Each overridden file system call first asks the mirror to prepare its path, and
 * most then hand the same path to the host version, which finds ordinary files there. The
 * preparing calls end in BringOver, which walks a mirror path part by part and copies what is not
 * there yet. The mount list and the set of paths brought over are shared state: public methods
 * that use them take the mutex, and private helpers expect it to be held, since it is not
 * recursive.
 */
#include "common/FolderMirror.h"

#include "common/Errors.h"
#include "common/FolderLocks.h"
#include "common/HostPath.h"
#include "common/Text.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace common {

namespace fs = std::filesystem;

namespace {

// The target of a link that leads nowhere: a mirror link to it leads nowhere either.
constexpr const char* kNowhere = "nowhere";

void Throw(const std::string& what, const fs::path& path, const std::error_code& ec) {
  throw EInOutError("Unable to " + what + " " + path.string() + " for the dry run: " + ec.message());
}

} // namespace

// The scratch path is kept in two forms, as given and with links resolved, because
// IsOutsideScratch must compare against both spellings.
FolderMirror::FolderMirror(fs::path scratch) : scratch_(std::move(scratch)) {
  std::error_code ec;
  scratchCanonical_ = fs::weakly_canonical(fs::absolute(scratch_, ec), ec);
}

// The caller holds the mutex. Names count up from the number of mounts, so the first is "m1" and
// the next "m2"; mounts are never removed, so no name comes twice.
fs::path FolderMirror::MountLocked(const fs::path& real, TMountKind kind) {
  const fs::path absolute = AbsolutePath(real);
  const fs::path mirror = scratch_ / ("m" + std::to_string(mounts_.size() + 1));
  std::error_code ec;
  // A link's target folder is made at once because BringOver jumps to it in mid-walk without
  // checking that it is there. Other mount folders wait for their first touch.
  if (kind == TMountKind::LinkTarget && fs::is_directory(absolute, ec)) fs::create_directory(mirror, ec);
  mounts_.push_back({absolute, mirror, kind});
  return mirror;
}

// With "/game" mounted as "m1", "/game/Override" gives "m1/Override" and adds no mount. Apart and
// link target mounts are passed over, so their copies stay separate from the shared ones.
fs::path FolderMirror::MirrorOf(const fs::path& real) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const fs::path absolute = AbsolutePath(real);
  for (const TMount& mount : mounts_) {
    if (mount.kind != TMountKind::Shared) continue;
    if (absolute == mount.real) return mount.mirror;
    if (std::optional<fs::path> relative = RelativeBelow(absolute, mount.real)) return mount.mirror / *relative;
  }
  return MountLocked(absolute, TMountKind::Shared);
}

fs::path FolderMirror::MountApart(const fs::path& real) {
  const std::lock_guard<std::mutex> lock(mutex_);
  return MountLocked(real, TMountKind::Apart);
}

// The names are copied under the lock and the text is worked on after it is released.
std::string FolderMirror::RealText(std::string text) const {
  std::vector<std::pair<std::string, std::string>> names;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const TMount& mount : mounts_) names.emplace_back(mount.mirror.string(), mount.real.string());
  }
  // "m12" before "m1", so that no mirror path is taken for a shorter one.
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  for (const auto& [mirror, real] : names) {
    // The search goes on behind the inserted real path, so a replacement is not searched again for
    // the same mirror. With "/s/m1" standing for "/game", "open /s/m1/a" matches at 5 and
    // continues at 5 + 5 = 10.
    for (size_t at = text.find(mirror); at != std::string::npos; at = text.find(mirror, at + real.size())) {
      text.replace(at, mirror.size(), real);
    }
  }
  return text;
}

std::vector<FolderMirror::TMount> FolderMirror::Mounts() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return {mounts_.begin(), mounts_.end()};
}

// The set only grows: a path stays in it after the run deletes the entry. Mount folders themselves
// are not recorded.
std::vector<fs::path> FolderMirror::BroughtOver() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return {broughtOver_.begin(), broughtOver_.end()};
}

const FolderMirror::TMount* FolderMirror::MountOfMirror(const fs::path& path) const {
  for (const TMount& mount : mounts_) {
    if (path == mount.mirror || RelativeBelow(path, mount.mirror)) return &mount;
  }
  return nullptr;
}

// Compares whole paths, since a mirror link holds exactly the mirror path of its mount. The link
// to nowhere matches no mount and gives null.
const FolderMirror::TMount* FolderMirror::MountWithMirror(const fs::path& mirror) const {
  for (const TMount& mount : mounts_) {
    if (mount.mirror == mirror) return &mount;
  }
  return nullptr;
}

// The caller holds the mutex. With "/game" mounted as "/s/m1", the path "/s/m1/a/b" makes "/s/m1",
// then "/s/m1/a", then copies "/game/a/b"; each step needs the folder made by the one before.
std::optional<FolderMirror::TPlace> FolderMirror::BringOver(const fs::path& path) {
  std::error_code ec;
  const fs::path normal = fs::absolute(path, ec).lexically_normal();
  const TMount* mount = MountOfMirror(normal);
  if (mount == nullptr) return std::nullopt;
  if (!fs::exists(fs::symlink_status(mount->mirror, ec))) {
    if (!fs::is_directory(mount->real, ec)) return std::nullopt;
    // create_directory also returns false for a folder that already exists, without setting the
    // error, so both are tested.
    if (!fs::create_directory(mount->mirror, ec) && ec) Throw("create folder", mount->mirror, ec);
  }
  TPlace place{mount, mount->mirror, mount->real};
  for (const fs::path& part : normal.lexically_relative(mount->mirror)) {
    // The relative path of the mount folder itself is ".", and a trailing slash leaves an empty
    // part; neither names an entry.
    if (part.empty() || part == ".") continue;
    TPlace next{place.mount, place.mirror / part, place.real / part};
    // The link itself is tested, not its target: a link that leads nowhere still counts as present
    // and must not be made again.
    fs::file_status status = fs::symlink_status(next.mirror, ec);
    if (!fs::exists(status)) {
      // Brought over before and gone now: the run removed it.
      if (broughtOver_.count(next.mirror) > 0) return std::nullopt;
      if (!BringOverEntry(*place.mount, next.real, next.mirror)) return std::nullopt;
      // Read again because the entry just brought over may be a link, which has to be followed
      // below.
      status = fs::symlink_status(next.mirror, ec);
    }
    if (fs::is_symlink(status)) {
      // Every link of the mirror is one it made, to the mirror of a real link's target.
      const TMount* target = MountWithMirror(fs::read_symlink(next.mirror, ec));
      if (target == nullptr) return std::nullopt;
      // The walk moves to the target's mount. If "/s/m1/mods" links to "/s/m2", which stands for
      // "/data/mods", the next part "x" is copied from "/data/mods/x" to "/s/m2/x".
      next = {target, target->mirror, target->real};
    }
    place = next;
  }
  return place;
}

// Nothing may stand at `mirror` yet. A folder is made empty and its entries follow on their own
// first touch. False means that nothing was made or recorded.
bool FolderMirror::BringOverEntry(const TMount& mount, const fs::path& real, const fs::path& mirror) {
  std::error_code ec;
  const fs::file_status entry = fs::symlink_status(real, ec);
  if (!fs::exists(entry)) return false;
  if (fs::is_symlink(entry) && !IsBelow(real, mount.real)) {
    LinkToOutside(real, mirror);
  } else {
    // A link that stays inside the real folder is what it leads to.
    const fs::file_status target = fs::status(real, ec);
    if (fs::is_directory(target)) {
      if (!fs::create_directory(mirror, ec) && ec) Throw("create folder", mirror, ec);
    } else if (fs::is_regular_file(target)) {
      // copy_file without options fails when the destination exists, which is why callers look for
      // the mirror entry first.
      if (!fs::copy_file(real, mirror, ec)) Throw("copy file", real, ec);
      fs::permissions(mirror, target.permissions(), ec);
    } else if (fs::is_symlink(entry) && !fs::exists(target)) {
      // A broken link stays a broken link, so the entry is still listed but leads to nothing.
      fs::create_symlink(scratch_ / kNowhere, mirror, ec);
      if (ec) Throw("create link", mirror, ec);
    } else {
      return false; // neither file nor folder: nothing a run uses
    }
  }
  // Recorded only after success. BringOver, BeforeLookup and ListNames read a recorded path that
  // is no longer there as removed by the run.
  broughtOver_.insert(mirror);
  return true;
}

void FolderMirror::LinkToOutside(const fs::path& real, const fs::path& mirror) {
  std::error_code ec;
  const fs::file_status target = fs::status(real, ec);
  fs::path linkTo = scratch_ / kNowhere;
  if (fs::exists(target)) {
    const fs::path canonical = fs::canonical(real, ec);
    const TMount* known = nullptr;
    for (const TMount& other : mounts_) {
      // Two links to one real target share its mirror, so a change made through one is seen
      // through the other. The canonical path makes them equal however each link spells it.
      if (other.kind == TMountKind::LinkTarget && other.real == canonical) known = &other;
    }
    linkTo = known != nullptr ? known->mirror : MountLocked(canonical, TMountKind::LinkTarget);
    // MountLocked makes only folders, so a file target is copied here, once, when its mount is
    // new.
    if (known == nullptr && fs::is_regular_file(target)) {
      if (!fs::copy_file(canonical, linkTo, ec)) Throw("copy file", canonical, ec);
      fs::permissions(linkTo, target.permissions(), ec);
    }
  }
  fs::create_symlink(linkTo, mirror, ec);
  if (ec) Throw("create link", mirror, ec);
}

bool FolderMirror::IsOutsideScratch(const fs::path& path) const {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec).lexically_normal();
  // Both the path as written and where its folder leads: a link inside the scratch folder that leads
  // out is refused as surely as a real path.
  const fs::path lexicalScratch = fs::absolute(scratch_, ec).lexically_normal();
  // Either spelling of the scratch folder will do: when it is reached through a link, callers may
  // hold the path as given or the resolved one.
  if (!RelativeBelow(absolute, lexicalScratch) && !RelativeBelow(absolute, scratchCanonical_)) return true;
  // The parent is checked because the last part may be something the write is about to create.
  return !IsBelow(absolute.parent_path(), scratchCanonical_);
}

void FolderMirror::BeforeLookup(const fs::path& folder, std::string_view name) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const std::optional<TPlace> place = BringOver(folder);
  if (!place || name.empty() || name == "." || name == "..") return;
  if (name.find('/') != std::string_view::npos) {
    // A name with several parts is brought over exactly as spelled, without matching letter case.
    BringOver(folder / fs::path(std::string(name)));
    return;
  }
  std::error_code ec;
  if (fs::exists(fs::symlink_status(place->mirror / fs::path(std::string(name)), ec))) return;
  // Every real entry that the name may mean, so that the lookup in the mirror finds what it would
  // find in the real folder.
  for (fs::directory_iterator it(place->real, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path entry = it->path().filename();
    if (!EqualsIgnoreCase(entry.string(), name)) continue;
    const fs::path mirror = place->mirror / entry;
    std::error_code present;
    // Skips entries brought over earlier, so a deleted one does not return, and entries already in
    // the mirror, which a copy would collide with.
    if (broughtOver_.count(mirror) > 0 || fs::exists(fs::symlink_status(mirror, present))) continue;
    BringOverEntry(*place->mount, it->path(), mirror);
  }
}

// The result is dropped on purpose: a path that is not there is left for the host call that
// follows to report. A failed copy still raises EInOutError.
void FolderMirror::BeforeUse(const fs::path& path) {
  const std::lock_guard<std::mutex> lock(mutex_);
  BringOver(path);
}

void FolderMirror::BeforeWrite(const fs::path& path) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (IsOutsideScratch(path)) {
    throw EInOutError("Refused to write " + path.string() +
                      ": a dry run changes nothing in the game, program or data folders");
  }
  // Only the folder is needed for a new or replaced file. Callers that need the old content call
  // BeforeUse first.
  BringOver(path.parent_path());
}

std::vector<std::string> FolderMirror::ListNames(const fs::path& folder) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const std::optional<TPlace> place = BringOver(folder);
  if (!place) return {};
  std::set<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(place->mirror, ec), end; !ec && it != end; it.increment(ec)) {
    names.insert(it->path().filename().string());
  }
  std::error_code realEc;
  // Adds what the run has not touched. If the real folder holds a and b, and the run deleted a
  // after it was brought over and made c, the mirror gives c and this loop adds b. The set merges
  // names found on both sides.
  for (fs::directory_iterator it(place->real, realEc), end; !realEc && it != end; it.increment(realEc)) {
    // One brought over and gone since is one the run removed.
    if (broughtOver_.count(place->mirror / it->path().filename()) == 0) names.insert(it->path().filename().string());
  }
  return {names.begin(), names.end()};
}

bool TMirrorFileSystem::FileExists(const fs::path& path) {
  mirror_.BeforeUse(path);
  return THostFileSystem::FileExists(path);
}

bool TMirrorFileSystem::FolderExists(const fs::path& path) {
  mirror_.BeforeUse(path);
  return THostFileSystem::FolderExists(path);
}

bool TMirrorFileSystem::IsReadOnly(const fs::path& path) {
  mirror_.BeforeUse(path);
  return THostFileSystem::IsReadOnly(path);
}

std::optional<FileStamp> TMirrorFileSystem::StampOf(const fs::path& file) {
  mirror_.BeforeUse(file);
  return THostFileSystem::StampOf(file);
}

std::string TMirrorFileSystem::ReadWholeFile(const fs::path& path) {
  mirror_.BeforeUse(path);
  return THostFileSystem::ReadWholeFile(path);
}

namespace {

// Before `path` is changed in place or deleted: what the real folder holds there is brought over, and a
// path outside the scratch folder is refused.
void BeforeChange(FolderMirror& mirror, const fs::path& path) {
  mirror.BeforeUse(path);
  mirror.BeforeWrite(path);
}

} // namespace

// The host's listing is not used, because the mirror folder holds only the entries touched so far.
std::vector<std::string> TMirrorFileSystem::List(const fs::path& folder) { return mirror_.ListNames(folder); }

std::unique_ptr<TFileReplacement> TMirrorFileSystem::MakeReplacement(const fs::path& target,
                                                                     const TReplacementHint* hint) {
  mirror_.BeforeWrite(target);
  return THostFileSystem::MakeReplacement(target, hint);
}

void TMirrorFileSystem::CreateFolderPath(const fs::path& path) {
  // An empty path names no place to bring over or check, so it goes straight to the host version.
  if (!path.empty()) BeforeChange(mirror_, path);
  THostFileSystem::CreateFolderPath(path);
}

void TMirrorFileSystem::ClearReadOnly(const fs::path& path) {
  BeforeChange(mirror_, path);
  THostFileSystem::ClearReadOnly(path);
}

void TMirrorFileSystem::DeleteFileOrThrow(const fs::path& path) {
  // Bringing over a file only to delete it has a purpose: it records the path, and that record
  // keeps later calls from copying the real file in again.
  BeforeChange(mirror_, path);
  THostFileSystem::DeleteFileOrThrow(path);
}

bool TMirrorFileSystem::RemoveEntryIfPresent(const fs::path& path) {
  BeforeChange(mirror_, path);
  return THostFileSystem::RemoveEntryIfPresent(path);
}

fs::path TMirrorFileSystem::ResolveChild(const fs::path& folder, std::string_view name) {
  // BeforeLookup rather than BeforeUse, since the real entry may differ from `name` in letter
  // case.
  mirror_.BeforeLookup(folder, name);
  return THostFileSystem::ResolveChild(folder, name);
}

bool TMirrorFileSystem::IsBelow(const fs::path& path, const fs::path& folder) {
  // Done first so that any link along `path` exists in the mirror when the host version tests
  // where it leads.
  mirror_.BeforeUse(path);
  return THostFileSystem::IsBelow(path, folder);
}

bool TMirrorFileSystem::LockFolder(FolderLocks& locks, const fs::path& folder) {
  // The lock file is what gets written, so its path is checked, and its folder is brought over to
  // hold it. The lock lies in the mirror and does not claim the real folder.
  mirror_.BeforeWrite(locks.LockFileIn(folder));
  return THostFileSystem::LockFolder(locks, folder);
}

int TMirrorFileSystem::OpenAppending(const fs::path& file) {
  // The real content has to be in the mirror before the file is opened, or the appended text would
  // start an empty file.
  BeforeChange(mirror_, file);
  return THostFileSystem::OpenAppending(file);
}

void TMirrorFileSystem::KeepUnalteredCopy(const fs::path& file, const fs::path& copy, TFolderSync) {
  // Copied, never linked: a file of the mirror may be a copy brought over on first use, and a second name
  // would reach past it.
  CopyFileContents(file, copy);
}

int TMirrorFileSystem::RemoveStaleTemporaries(const fs::path& folder) {
  mirror_.BeforeWrite(folder);
  return THostFileSystem::RemoveStaleTemporaries(folder);
}

} // namespace common
