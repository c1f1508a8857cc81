#include "patcher/app/ChangeSummary.h"

#include "common/AtomicFile.h"
#include "common/FileHelpers.h"
#include "common/HostPath.h"
#include "patcher/engine/UPatchFileHandler.h"
#include "patcher/formats/ErfChanges.h"
#include "patcher/formats/FileSignature.h"
#include "patcher/formats/GffChanges.h"
#include "patcher/formats/SsfChanges.h"
#include "patcher/formats/TlkChanges.h"
#include "patcher/twoda/TwoDAChanges.h"

#include <set>
#include <system_error>
#include <utility>

namespace kestrun {

namespace fs = std::filesystem;

namespace {

TChangedFormat FormatOf(std::string_view bytes) {
  const TFileSignature* signature = FindFileSignature(bytes);
  if (signature == nullptr) return TChangedFormat::Other;
  switch (signature->format) {
    case TFileFormat::TalkTable:
      return TChangedFormat::TalkTable;
    case TFileFormat::TwoDA:
      return TChangedFormat::TwoDA;
    case TFileFormat::GFF:
      return TChangedFormat::GFF;
    case TFileFormat::SoundSet:
      return TChangedFormat::SoundSet;
    case TFileFormat::Archive:
      return TChangedFormat::Archive;
    case TFileFormat::RichText:
      break;
  }
  return TChangedFormat::Other;
}

// How many archives deep the changes inside archives held by archives are told: below that a changed
// archive is named without its parts, so that a file nested without end costs neither the stack nor
// a copy of its bytes per level.
constexpr int kArchiveDepthTold = 4;

std::vector<TChange> ContentChanges(TChangedFormat format, std::string_view before, std::string_view after,
                                    int archiveDepth = 0);

// The changes inside a resource of an archive, when it holds a file of the same format before and after.
std::vector<TChange> ResourcePartChanges(std::string_view before, std::string_view after, int archiveDepth) {
  const TChangedFormat format = FormatOf(after);
  if (format != FormatOf(before)) return {};
  return ContentChanges(format, before, after, archiveDepth);
}

// The changes inside a file of `format` whose bytes were `before` and are `after`. Raises the
// format handler's error for a file it cannot read.
std::vector<TChange> ContentChanges(TChangedFormat format, std::string_view before, std::string_view after,
                                    int archiveDepth) {
  switch (format) {
    case TChangedFormat::TalkTable:
      return TalkTableChanges(before, after);
    case TChangedFormat::TwoDA:
      return TwoDAChanges(before, after);
    case TChangedFormat::GFF:
      return GffChanges(before, after);
    case TChangedFormat::SoundSet:
      return SoundSetChanges(before, after);
    case TChangedFormat::Archive:
      if (archiveDepth >= kArchiveDepthTold) return {};
      return ArchiveChanges(before, after, [archiveDepth](std::string_view partBefore, std::string_view partAfter) {
        return ResourcePartChanges(partBefore, partAfter, archiveDepth + 1);
      });
    case TChangedFormat::Other:
      return ByteChanges(before, after);
    case TChangedFormat::Folder:
      break;
  }
  return {};
}

// --- Files and trees ---

std::optional<std::string> FileBytes(const fs::path& file) {
  if (!common::FileExists(file)) return std::nullopt;
  return common::ReadWholeFile(file);
}

bool IsFolder(const fs::path& path, bool followLinks) {
  std::error_code ec;
  return fs::is_directory(followLinks ? fs::status(path, ec) : fs::symlink_status(path, ec));
}

bool IsLink(const fs::path& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(path, ec));
}

bool IsRegularFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(path, ec));
}

// The kind of change between two states of a place, nothing when it was and is there (or neither).
std::optional<TChangeKind> KindOf(bool was, bool is) {
  if (was == is) return std::nullopt;
  return is ? TChangeKind::Added : TChangeKind::Removed;
}

std::string_view FormatWord(TChangedFormat format) {
  switch (format) {
    case TChangedFormat::TalkTable:
      return "talk table";
    case TChangedFormat::TwoDA:
      return "2DA table";
    case TChangedFormat::GFF:
      return "GFF file";
    case TChangedFormat::SoundSet:
      return "sound set";
    case TChangedFormat::Archive:
      return "archive";
    case TChangedFormat::Folder:
      return "folder";
    case TChangedFormat::Other:
      break;
  }
  return "file";
}

std::string_view KindWord(TChangeKind kind) {
  switch (kind) {
    case TChangeKind::Added:
      return "added";
    case TChangeKind::Removed:
      return "removed";
    case TChangeKind::Changed:
      break;
  }
  return "changed";
}

// What happened to a file, as its line says it.
std::string FileWhat(const TFileChange& file) {
  if (file.fromMod) return file.kind == TChangeKind::Added ? "copied from the mod" : "replaced by the mod's copy";
  if (file.kind == TChangeKind::Added && file.format == TChangedFormat::Folder) return "created";
  // Bytes that were all replaced say nothing a reader can follow.
  if (file.kind == TChangeKind::Changed && file.format == TChangedFormat::Other && file.changes.empty()) {
    return "replaced";
  }
  return std::string(KindWord(file.kind));
}

std::string FileLine(const TFileChange& file) {
  const std::string what = FileWhat(file);
  std::string line = file.path + ": " + std::string(FormatWord(file.format)) + " " + what;
  if (file.unreadable) line += " (its content cannot be compared: " + *file.unreadable + ")";
  return line;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A change's line; the kind is left out where it is its parent's.
void PrintChange(const TChange& change, const std::optional<TChangeKind>& parentKind, size_t depth, std::ostream& out) {
  std::string line(2 * depth, ' ');
  line += change.subject;
  if (change.kind != parentKind) line += " " + std::string(KindWord(change.kind));
  if (change.before && change.after) {
    line += ": " + Quoted(*change.before) + " -> " + Quoted(*change.after);
  } else if (change.before || change.after) {
    line += ": " + Quoted(change.before ? *change.before : *change.after);
  }
  out << line << '\n';
  for (const TChange& part : change.parts) PrintChange(part, change.kind, depth + 1, out);
}

} // namespace

std::optional<TFileChange> DescribeFileChange(std::string shownPath, const std::optional<std::string>& before,
                                              const std::optional<std::string>& after,
                                              const std::optional<std::string>& modCopy) {
  if (before == after) return std::nullopt;
  TFileChange change;
  change.path = std::move(shownPath);
  change.kind = KindOf(before.has_value(), after.has_value()).value_or(TChangeKind::Changed);
  change.format = FormatOf(after ? *after : *before);
  // A file that the mod's copy replaced as it is: that says more than every byte it changed.
  if (change.kind == TChangeKind::Changed && modCopy == after) {
    change.fromMod = true;
    return change;
  }
  // An added file is told apart from the mod's copy it came from; a removed one needs no more.
  const std::optional<std::string>& baseline = change.kind == TChangeKind::Added ? modCopy : before;
  if (change.kind == TChangeKind::Added && modCopy) change.fromMod = true;
  if (!after || !baseline || FormatOf(*baseline) != change.format) return change;
  try {
    change.changes = ContentChanges(change.format, *baseline, *after);
  } catch (const std::exception& failure) {
    // A file its reader refuses is still a change; the summary says why it shows no more.
    change.unreadable = failure.what();
  }
  return change;
}

TChangeSummary DescribeTreeChanges(const fs::path& before, const fs::path& after,
                                   const std::vector<fs::path>& relativePaths, const fs::path& shownRoot,
                                   const fs::path& modFolder) {
  const std::set<fs::path> paths(relativePaths.begin(), relativePaths.end());
  TChangeSummary summary;
  for (const fs::path& relative : paths) {
    const fs::path was = before / relative;
    const fs::path is = after / relative;
    // A link of `after` stands for the file or folder `before` holds, which the run left alone.
    if (IsLink(is)) continue;
    const std::string shown = (shownRoot / relative).string();
    if (const std::optional<TChangeKind> kind = KindOf(IsFolder(was, true), IsFolder(is, false))) {
      summary.files.push_back({shown, *kind, TChangedFormat::Folder, false, {}, std::nullopt});
    }
    const std::optional<std::string> now = IsRegularFile(is) ? common::ReadWholeFile(is) : std::optional<std::string>();
    const std::optional<std::string> then = FileBytes(was);
    std::optional<std::string> modCopy;
    if (now && !modFolder.empty()) modCopy = FileBytes(common::ResolveChild(modFolder, relative.filename().string()));
    if (std::optional<TFileChange> change = DescribeFileChange(shown, then, now, modCopy)) {
      summary.files.push_back(std::move(*change));
    }
  }
  return summary;
}

std::vector<fs::path> EntriesBelow(const fs::path& root) {
  std::vector<fs::path> entries;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name == kRunLockFileName || common::AtomicFile::IsTemporaryName(name)) continue;
    // The game folder's install record is the runs' bookkeeping, not a change to the game.
    if (name == kStateFolderName && it.depth() == 0) {
      it.disable_recursion_pending();
      continue;
    }
    entries.push_back(it->path().lexically_relative(root));
  }
  return entries;
}

void PrintChangeSummary(const TChangeSummary& summary, std::ostream& out) {
  for (const TFileChange& file : summary.files) {
    out << FileLine(file) << '\n';
    for (const TChange& change : file.changes) PrintChange(change, std::nullopt, 1, out);
  }
}

} // namespace kestrun
