#pragma once

#include "patcher/formats/ContentChange.h"

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kestrun {

// How a changed file is read: the format its signature names, any other file, or a folder.
enum class TChangedFormat { TalkTable, TwoDA, GFF, SoundSet, Archive, Other, Folder };

// One file or folder a run adds, changes or removes, and what changed inside it.
struct TFileChange {
  std::string path; // as shown: the file's path in the real folder
  TChangeKind kind = TChangeKind::Changed;
  TChangedFormat format = TChangedFormat::Other;
  // The file is the mod's file of the same name: added, then changed as `changes` say; or, for a
  // changed file, put in place of the player's as it is.
  bool fromMod = false;
  std::vector<TChange> changes;
  // Why the content could not be compared (a damaged file): the reader's message.
  std::optional<std::string> unreadable;

  bool operator==(const TFileChange&) const = default;
};

// Every file and folder a run changes, in the order of their paths.
struct TChangeSummary {
  std::vector<TFileChange> files;

  bool operator==(const TChangeSummary&) const = default;
};

// The change of a file whose bytes were `before` (nothing: it did not exist) and are `after`
// (nothing: it is gone), shown as `shownPath`; nothing when the bytes are the same. `modCopy` is the
// mod's file of its name, when there is one: an added file is compared with it, and a changed file
// that is now that copy says so instead of listing its differences. A file that cannot be read by its
// format's handler is a change with the reader's message in `unreadable`.
std::optional<TFileChange> DescribeFileChange(std::string shownPath, const std::optional<std::string>& before,
                                              const std::optional<std::string>& after,
                                              const std::optional<std::string>& modCopy = std::nullopt);

// Every change between the folder trees `before` and `after` at the paths `relativePaths` (files and
// folders, relative to both), each shown below `shownRoot`, in path order; `modFolder`'s file of a
// changed or added file's name (any letter case) is its mod copy (DescribeFileChange). Links are followed
// in `before` and not in `after`: a link there stands for no file of the run's own. Raises
// common::EFileOpenError for a file that cannot be read.
TChangeSummary DescribeTreeChanges(const std::filesystem::path& before, const std::filesystem::path& after,
                                   const std::vector<std::filesystem::path>& relativePaths,
                                   const std::filesystem::path& shownRoot, const std::filesystem::path& modFolder);

// Every file and folder below `root`, relative to it, without following links and without what a run
// leaves only while it works (its lock files and half-written temporaries).
std::vector<std::filesystem::path> EntriesBelow(const std::filesystem::path& root);

// Prints the summary, one line per file ("PATH: 2DA table changed") and below it one indented line
// per change and part ("row 2 changed", "cost: \"40\" -> \"15\"").
void PrintChangeSummary(const TChangeSummary& summary, std::ostream& out);

} // namespace kestrun
