#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace common {

class TFolderListings;

// The game's data comes from a system whose file names ignore letter case. Every lookup of an
// existing file or folder below a game, program or data folder is resolved component by component:
// the exact name first, else the entry whose name matches ignoring ASCII case (the first in name
// order when several do). A component that does not exist is kept as written, so a new file takes
// the case of an existing entry of the same name when there is one, else its own.

// The entry of `folder` that `name` means: exact, else case-insensitive, else `folder / name`. The folder is
// listed through `listings` when given (a run's file system keeps them), else afresh. A run looks up its
// files through its file system (TFileSystem::ResolveChild), which calls this.
std::filesystem::path ResolveChild(const std::filesystem::path& folder, std::string_view name,
                                   TFolderListings* listings = nullptr);

// The existing file `name` in `folder` (any letter case, as ResolveChild finds it), or nothing.
std::optional<std::filesystem::path> ExistingChildFile(const std::filesystem::path& folder, std::string_view name);

// `base` joined with an instruction-file path whose parts are separated by "\" or "/", each part
// resolved by ResolveChild. Empty parts and "." parts are dropped; ".." parts are kept as written
// (callers that must stay below `base` test with IsBelow).
std::filesystem::path ResolveBelow(const std::filesystem::path& base, std::string_view relative);

// The parts of an instruction-file path split at "\" and "/", empty parts dropped.
std::vector<std::string> SplitInstructionPath(std::string_view relative);

// True when the name is one plain file name: not empty, no "\" or "/", no drive (":"), not "." or
// "..". Names taken from instruction files must pass this before they are joined to a folder.
bool IsPlainFileName(std::string_view name);

// How IsBelow judges a path.
enum class TBelowRule {
  // Both paths made canonical, links followed as far as they exist; parts that do not exist yet are
  // judged by their names. The rule for every file about to be read or written.
  ThroughLinks,
  // Both paths as spelled, made lexically normal, nothing looked up on disk. Only for a path that must
  // not be resolved: one naming a change already made, recorded as written below its folder.
  BySpelling,
};

// The one containment rule for host paths: true when `path` lies inside `folder` (or is it), part by
// part, so that "game2" is never inside "game"; a trailing separator of either is ignored.
bool IsBelow(const std::filesystem::path& path, const std::filesystem::path& folder,
             TBelowRule rule = TBelowRule::ThroughLinks);

// The place of `path` inside `folder` by the rule TBelowRule::BySpelling: the parts that follow the folder's,
// "." for the folder itself; nothing when `path` is not below `folder`.
std::optional<std::filesystem::path> RelativeBelow(const std::filesystem::path& path,
                                                   const std::filesystem::path& folder);

// The path made absolute against the working folder, its "." and ".." parts resolved by name and no trailing
// separator kept (an empty path stays empty). Paths given on a command line are taken this way before they are
// used or shown, so "." and ".." never reach a report.
std::filesystem::path AbsolutePath(const std::filesystem::path& path);

// One spelling for every way of naming a file: the absolute path with its links and "." and ".." steps
// resolved as far as it exists (its weakly canonical form), its folder resolved through `listings` when
// given (once per run, see TFolderListings::ResolvedFolder).
std::filesystem::path ResolvedPath(const std::filesystem::path& path, TFolderListings* listings = nullptr);

// True when an instruction-file path may be joined to a folder: not empty once separators are
// dropped, not absolute (no leading "\" or "/"), no drive or stream ":", no NUL, no ".." part.
bool IsSafeRelativePath(std::string_view relative);

// The containment rule for paths taken from instruction files and for the folders a run works in.
// The path that the instruction-file path `relative` names inside `root`, each part resolved by
// ResolveChild; nothing when it could name something outside `root`, by its text
// (IsSafeRelativePath fails) or through a link (a linked folder on the way, or a linked entry at
// its end, that leads out of `root`). Parts that do not exist yet are judged by their names. Files
// are replaced by renaming over them, so a link at the end of a path written is replaced, never
// written through: the folders written into and the files read are what callers test.
std::optional<std::filesystem::path> ResolveInside(const std::filesystem::path& root, std::string_view relative);

// The refusal of a folder or file that leads out of the folder named `root` ("game", "program"...): the
// one message of the containment rule, whichever command meets it.
std::string UnsafePathMessage(const std::filesystem::path& path, const std::string& root);

// The text of a folder path with one trailing separator.
std::string WithTrailingSeparator(std::string folder);
// The folder path without trailing separators ("/" stays "/"), for showing and naming it.
std::filesystem::path WithoutTrailingSeparator(const std::filesystem::path& folder);
// The last part of a folder's path, trailing separators ignored: "data" for "mod/data/".
std::string FolderName(std::string_view folder);

// The folder that holds the running program, with a trailing separator.
std::string ProgramFolderOf(const char* argv0);

} // namespace common
