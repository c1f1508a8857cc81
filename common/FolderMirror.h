#pragma once

#include "common/FileSystem.h"

#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// A copy-on-touch stand-in for real folders, for a run that must show what it would do without
// changing anything (a dry run). Each mounted real folder gets a mirror folder inside a scratch
// folder. The run is given the mirror's file system (TMirrorFileSystem): its lookups, reads and writes
// of a path inside a mirror folder first bring over what the real folder holds there, on first touch
// only: a folder is made, a file copied (with its permission bits). Every reader and writer then
// works on real files of the scratch folder, and a file the run deletes is not brought back.
//
// Nothing of the real folders is written: a link of a real folder that stays inside it becomes a
// folder or file of its own in the mirror; one that leads out becomes a link to a mirror of its
// target outside the mirror folder (a folder mounted like the others, a copied file), so that the
// containment rule refuses it as it refuses the real one, and nothing is ever written through it
// into a real folder. Mirror paths are taken lexically: ".." never climbs out of a mirror folder.
// Every change made through the mirror's file system must land inside the scratch folder: a change
// whose target lies anywhere else, under any spelling and through any link, raises EInOutError
// instead. What a run may write is thus fixed by where the mirror lives, not by a list of folders to
// guard, so a step that reaches a real path the run never asked about is refused as well.
class FolderMirror {
public:
  // How a mount came to be: through MirrorOf (paths inside it reuse it), through MountApart, or as
  // the target of a link of a mounted folder that leads out of it.
  enum class TMountKind { Shared, Apart, LinkTarget };
  // One real folder (or, for a link's target, a file) and the mirror path that stands for it.
  struct TMount {
    std::filesystem::path real;
    std::filesystem::path mirror;
    TMountKind kind = TMountKind::Shared;
  };

  // Mirror folders are made inside `scratch`, an existing private folder that outlives the mirror.
  explicit FolderMirror(std::filesystem::path scratch);
  FolderMirror(const FolderMirror&) = delete;
  FolderMirror& operator=(const FolderMirror&) = delete;

  // The mirror path of the real folder `real` (made absolute): its place in the mirror of the shared
  // mount that holds it, else the mirror folder of a new shared mount of it.
  std::filesystem::path MirrorOf(const std::filesystem::path& real);
  // Mounts `real` as a folder of its own even when a mounted folder holds it (a second stand-in
  // with its own copies): for folders whose changes are kept apart, such as the program folder.
  std::filesystem::path MountApart(const std::filesystem::path& real);
  // The scratch folder that every write of the run stays inside.
  const std::filesystem::path& Scratch() const noexcept { return scratch_; }

  // `text` with every mirror folder's path written as its real folder's path, so that messages name
  // the real files.
  std::string RealText(std::string text) const;
  // The mounts, in the order they were made.
  std::vector<TMount> Mounts() const;
  // The mirror paths of every file and folder brought over from a real folder so far.
  std::vector<std::filesystem::path> BroughtOver() const;

  // The names of the entries `folder`, a mirror path, holds in the run's eyes: those of the real folder that
  // the run has not removed, and those the run made; nothing is brought over. Name order.
  std::vector<std::string> ListNames(const std::filesystem::path& folder);

  // What the mirror's file system does first. Before the entry `name` of `folder` is looked up (any
  // letter case): the entries of the real folder that it may name are brought over.
  void BeforeLookup(const std::filesystem::path& folder, std::string_view name);
  // Before `path` is tested, read or changed: it is brought over.
  void BeforeUse(const std::filesystem::path& path);
  // Before `path` is created, replaced or deleted: raises EInOutError when it lies outside the scratch
  // folder; else its folder is brought over.
  void BeforeWrite(const std::filesystem::path& path);

private:
  struct TPlace {
    const TMount* mount = nullptr;
    std::filesystem::path mirror;
    std::filesystem::path real;
  };
  std::filesystem::path MountLocked(const std::filesystem::path& real, TMountKind kind);
  const TMount* MountOfMirror(const std::filesystem::path& path) const;
  const TMount* MountWithMirror(const std::filesystem::path& mirror) const;
  // Brings over every part of `path` up to its end; where it stands in the mirror and the real
  // folder, or nothing when it is not inside a mirror folder or a part is not there.
  std::optional<TPlace> BringOver(const std::filesystem::path& path);
  bool BringOverEntry(const TMount& mount, const std::filesystem::path& real, const std::filesystem::path& mirror);
  // A link to a mirror of `real`, the target of a link that leads out of its mount, made at `mirror`.
  void LinkToOutside(const std::filesystem::path& real, const std::filesystem::path& mirror);
  bool IsOutsideScratch(const std::filesystem::path& path) const;

  mutable std::mutex mutex_;
  std::filesystem::path scratch_;
  std::filesystem::path scratchCanonical_;
  // A deque: a mount stays where it is while others are added during a walk.
  std::deque<TMount> mounts_;
  std::set<std::filesystem::path> broughtOver_;
};

// The file system of a run inside `mirror`, given to it explicitly: what the run tests or reads is brought
// over on first touch, and every change whose target lies outside the mirror's scratch folder, under any
// spelling and through any link, raises EInOutError before anything is touched.
class TMirrorFileSystem : public THostFileSystem {
public:
  explicit TMirrorFileSystem(FolderMirror& mirror) : mirror_(mirror) {}

  bool FileExists(const std::filesystem::path& path) override;
  bool FolderExists(const std::filesystem::path& path) override;
  bool IsReadOnly(const std::filesystem::path& path) override;
  std::optional<FileStamp> StampOf(const std::filesystem::path& file) override;
  std::string ReadWholeFile(const std::filesystem::path& path) override;
  std::vector<std::string> List(const std::filesystem::path& folder) override;
  std::filesystem::path ResolveChild(const std::filesystem::path& folder, std::string_view name) override;
  bool IsBelow(const std::filesystem::path& path, const std::filesystem::path& folder) override;
  // The mirror's scratch folder: the run's scratch folders (a compiler's sources) stay where its writes may go.
  std::filesystem::path ScratchBase() override { return mirror_.Scratch(); }

  void CreateFolderPath(const std::filesystem::path& path) override;
  void ClearReadOnly(const std::filesystem::path& path) override;
  void DeleteFileOrThrow(const std::filesystem::path& path) override;
  bool RemoveEntryIfPresent(const std::filesystem::path& path) override;
  // Copied, never linked: a file of the mirror may be a copy brought over on first use, and a second name
  // would reach past it.
  void KeepUnalteredCopy(const std::filesystem::path& file, const std::filesystem::path& copy,
                         TFolderSync sync) override;
  int RemoveStaleTemporaries(const std::filesystem::path& folder) override;
  bool LinkSoleName(const std::filesystem::path&, const std::filesystem::path&) override { return false; }
  void SeparateKeptCopies() override {}
  bool LockFolder(FolderLocks& locks, const std::filesystem::path& folder) override;
  int OpenAppending(const std::filesystem::path& file) override;
  // Nothing is kept: a lookup brings entries over, which a kept listing would not see.
  void KeepListings(bool) override {}

protected:
  std::unique_ptr<TFileReplacement> MakeReplacement(const std::filesystem::path& target,
                                                    const TReplacementHint* hint) override;

private:
  FolderMirror& mirror_;
};

} // namespace common
