#include "patcher/engine/InstallJournal.h"

#include "common/AtomicFile.h"
#include "common/FileHelpers.h"
#include "common/FolderMirror.h"
#include "common/HostPath.h"
#include "common/Sha256.h"
#include "common/Text.h"
#include "patcher/engine/EngineErrors.h"
#include "patcher/engine/JournalRecords.h"
#include "patcher/formats/ResourceTypes.h"
#include "patcher/formats/UERFFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrun {

namespace fs = std::filesystem;
using namespace journal;

namespace {

struct TCreatedFolder {
  fs::path GameFolder;
  std::string Relative;
  fs::path Path() const { return GameFolder / Relative; }
};

// Everything the runs in reach did to one file or one resource, first change to last.
struct TTrail {
  fs::path GameFolder;
  fs::path Target;
  TJournalChange First; // File, ResRef, Type, ArchiveBefore and Before of the first change
  std::string LastAfter;
  std::string LastBefore;
  bool LastUnfinished = false;   // the last change belongs to a killed run: it may or may not have happened
  bool ByResource = true;        // a file: every change was made resource by resource
  std::vector<size_t> Resources; // a file: its resources' trails
};

// The trails of the runs in reach, files in the order first changed.
struct TTrails {
  std::vector<TTrail> Items;
  std::map<std::string, size_t> Index; // target + resource key -> item
  std::vector<size_t> Files;
  std::vector<TCreatedFolder> Folders; // in creation order
  std::set<fs::path> UnfinishedGameFolders;

  void Add(const fs::path& gameFolder, const TJournalChange& change, bool unfinished) {
    const fs::path target = gameFolder / change.File;
    const std::string key =
        target.string() +
        (change.IsResource() ? '\n' + common::ToLowerAscii(change.ResRef) + '\n' + std::to_string(change.Type) : "");
    auto [it, added] = Index.emplace(key, Items.size());
    if (added) {
      TTrail trail;
      trail.GameFolder = gameFolder;
      trail.Target = target;
      trail.First = change;
      Items.push_back(std::move(trail));
      if (!change.IsResource()) Files.push_back(it->second);
    }
    TTrail& trail = Items[it->second];
    trail.LastAfter = change.After;
    trail.LastBefore = change.Before;
    trail.LastUnfinished = unfinished;
    if (change.IsResource()) {
      const auto file = Index.find(target.string());
      if (added && file != Index.end()) Items[file->second].Resources.push_back(it->second);
    } else if (!change.ByResource) {
      trail.ByResource = false;
    }
  }
};

// Every run's changes are taken to be in `gameFolder`, whatever folder the journal names.
TTrails TrailsOf(const std::vector<TJournalRun>& runs, size_t from, const fs::path& gameFolder) {
  TTrails trails;
  for (size_t r = from; r < runs.size(); ++r) {
    const fs::path& folder = gameFolder;
    if (!runs[r].Finished) trails.UnfinishedGameFolders.insert(folder);
    for (const std::string& created : runs[r].CreatedFolders) trails.Folders.push_back({folder, created});
    for (const TJournalChange& change : runs[r].Changes) trails.Add(folder, change, !runs[r].Finished);
  }
  return trails;
}

// True when `state` is what the mod's runs left (or, after a kill, what they may have left).
bool LeftByTheRuns(const TTrail& trail, const std::string& state) {
  return state == trail.LastAfter || (trail.LastUnfinished && state == trail.LastBefore);
}

// `root` and every folder below it, links not followed.
void AddFoldersBelow(const fs::path& root, std::set<fs::path>& folders) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(root, ec))) return;
  folders.insert(root);
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) folders.insert(it->path());
  }
}

class TUndo {
public:
  TUndo(const TJournalPlace& place, const TUndoOptions& options, TUndoReport& report, common::TFileSystem& files)
      : place_(place), options_(options), report_(report), files_(files) {}

  // Puts back every trail; returns the trails left as they are (their indices). The files the runs added
  // are deleted first, so that on a full disk the space they free is there for the restorations; a
  // restoration that still finds no space is tried again after the others, which may have freed some.
  std::vector<size_t> Run(TTrails& trails) {
    std::vector<size_t> kept;
    std::set<fs::path> folders;
    std::vector<size_t> deletions;
    std::vector<size_t> restorations;
    for (size_t index : trails.Files) {
      const TTrail& file = trails.Items[index];
      try {
        // A folder that leads out of the game folder (a link) is never gone through.
        RequireInside(files_, file.Target.parent_path(), place_.GameFolder, "game");
      } catch (const std::exception& failure) {
        FailFile(trails, index, failure.what(), kept);
        continue;
      }
      folders.insert(file.Target.parent_path());
      (file.First.Before == kAbsentState ? deletions : restorations).push_back(index);
    }
    std::vector<TShortOfSpace> waiting;
    for (size_t index : deletions) TryUndoFile(trails, index, kept, &waiting);
    for (size_t index : restorations) TryUndoFile(trails, index, kept, &waiting);
    while (!waiting.empty()) {
      std::vector<TShortOfSpace> still;
      for (const TShortOfSpace& attempt : waiting) TryUndoFile(trails, attempt.Index, kept, &still);
      if (still.size() < waiting.size()) {
        waiting = std::move(still);
        continue;
      }
      for (const TShortOfSpace& attempt : still) FailFile(trails, attempt.Index, attempt.Reason, kept);
      break;
    }
    // A killed run may have left a temporary in a folder before it recorded anything there.
    for (const fs::path& gameFolder : trails.UnfinishedGameFolders) AddFoldersBelow(gameFolder, folders);
    for (const fs::path& folder : folders) files_.RemoveStaleTemporaries(folder);
    RemoveCreatedFolders(trails);
    return kept;
  }

  const std::vector<TCreatedFolder>& KeptFolders() const noexcept { return keptFolders_; }

private:
  // A restoration put off for lack of space, with the system's reason.
  struct TShortOfSpace {
    size_t Index = 0;
    std::string Reason;
  };

  // Undoes the file of `index`. A failure for lack of space goes to `waiting`, when given, with the report and
  // `kept` as they were before the attempt; any other failure is reported and the file kept.
  void TryUndoFile(TTrails& trails, size_t index, std::vector<size_t>& kept, std::vector<TShortOfSpace>* waiting) {
    const TUndoReport before = Counts();
    const size_t linesBefore = report_.Lines.size();
    const size_t keptBefore = kept.size();
    try {
      UndoFile(trails, trails.Items[index], kept, index);
    } catch (const std::exception& failure) {
      if (waiting != nullptr && dynamic_cast<const common::EShortOfSpace*>(&failure) != nullptr) {
        // Lines and counts of what the attempt did not finish are dropped: the next attempt makes them again.
        report_.Lines.resize(linesBefore);
        RestoreCounts(before);
        kept.resize(keptBefore);
        waiting->push_back({index, failure.what()});
        return;
      }
      FailFile(trails, index, failure.what(), kept);
    }
  }

  void FailFile(const TTrails& trails, size_t index, const std::string& reason, std::vector<size_t>& kept) {
    const TTrail& file = trails.Items[index];
    Fail(file.Target, HostForm(file.First.File), reason);
    kept.push_back(index);
    for (size_t resource : file.Resources) kept.push_back(resource);
  }

  // The report's counts, without its lines.
  TUndoReport Counts() const {
    TUndoReport counts;
    counts.Restored = report_.Restored;
    counts.Deleted = report_.Deleted;
    counts.Conflicts = report_.Conflicts;
    counts.Failures = report_.Failures;
    counts.Warnings = report_.Warnings;
    return counts;
  }
  void RestoreCounts(const TUndoReport& counts) {
    report_.Restored = counts.Restored;
    report_.Deleted = counts.Deleted;
    report_.Conflicts = counts.Conflicts;
    report_.Failures = counts.Failures;
    report_.Warnings = counts.Warnings;
  }

  void UndoFile(TTrails& trails, TTrail& file, std::vector<size_t>& kept, size_t index) {
    const std::string shown = HostForm(file.First.File);
    const std::string now = StateOfFile(files_, file.Target);
    if (now == file.First.Before) return; // already as it was
    const bool ours = LeftByTheRuns(file, now);
    if (ours || (options_.Force && !file.ByResource)) {
      PutBackFile(file, shown, !ours);
      return;
    }
    if (!file.ByResource || now == kAbsentState) {
      Conflict(shown, shown);
      kept.push_back(index);
      for (size_t resource : file.Resources) kept.push_back(resource);
      return;
    }
    UndoResources(trails, file, kept, index);
  }

  void PutBackFile(const TTrail& file, const std::string& shown, bool overChanges) {
    if (file.First.Before == kAbsentState) {
      files_.DeleteFileOrThrow(file.Target);
      Done(shown, "Deleted " + shown + ", which the mod had added", overChanges);
      ++report_.Deleted;
      return;
    }
    files_.CreateFolderPath(file.Target.parent_path());
    files_.CopyFileContents(JournalCopy(place_, file.First.Before), file.Target);
    Done(shown, "Restored " + shown + " as it was before the mod", overChanges);
    ++report_.Restored;
  }

  // The line of a file or resource put back: a warning when it overwrote changes made since the install.
  void Done(const std::string& file, const std::string& what, bool overChanges) {
    if (overChanges)
      Warn(file, what + ", although it had changed since.");
    else
      Info(file, what + ".");
  }

  // Another mod changed the archive since: each of this mod's resources is put back on its own.
  void UndoResources(TTrails& trails, TTrail& file, std::vector<size_t>& kept, size_t index) {
    TERFFile archive = LoadArchive(files_, file.Target);
    bool changed = false;
    bool keptAny = false;
    for (size_t r : file.Resources) {
      const TTrail& resource = trails.Items[r];
      const std::string shown = ResourceShown(resource.First);
      const std::string now = StateOfResource(archive, resource.First.ResRef, resource.First.Type);
      if (now == resource.First.Before) continue;
      const bool ours = LeftByTheRuns(resource, now);
      if (!ours && !options_.Force) {
        Conflict(HostForm(file.First.File), shown);
        kept.push_back(r);
        keptAny = true;
        continue;
      }
      PutBackResource(archive, resource, shown, !ours);
      changed = true;
    }
    if (changed) archive.SaveToFile(file.Target, files_);
    if (keptAny) {
      // What is left refers to the archive as it is now; it is never again put back as a whole.
      file.LastAfter = kUnknownState;
      file.LastUnfinished = false;
      kept.push_back(index);
    }
  }

  void PutBackResource(TERFFile& archive, const TTrail& resource, const std::string& shown, bool overChanges) {
    const std::string& file = resource.First.File;
    if (resource.First.Before == kAbsentState) {
      archive.Remove(resource.First.ResRef, resource.First.Type);
      Done(HostForm(file),
           "Removed " + resource.First.ResRef + "." + ResourceTypeText(resource.First.Type) + " from " +
               HostForm(file) + ", which the mod had added",
           overChanges);
      ++report_.Deleted;
      return;
    }
    const TERFFile& old = ArchiveCopy(resource.First.ArchiveBefore);
    const TERFResource* bytes = old.Find(resource.First.ResRef, resource.First.Type);
    if (bytes == nullptr || common::Sha256::Of(bytes->data) != resource.First.Before) {
      throw EJournalError("The kept copy of " + HostForm(file) + " does not hold " + shown + " as it was.",
                          EJournalError::kErrDamaged);
    }
    archive.Put(resource.First.ResRef, resource.First.Type, std::string(bytes->data.View()));
    Done(HostForm(file), "Restored " + shown + " as it was before the mod", overChanges);
    ++report_.Restored;
  }

  const TERFFile& ArchiveCopy(const std::string& state) {
    auto it = copies_.find(state);
    if (it != copies_.end()) return it->second;
    return copies_.emplace(state, LoadArchive(files_, JournalCopy(place_, state))).first->second;
  }

  // Deepest first; a folder that still holds something (a file of the player's, another mod's) stays.
  void RemoveCreatedFolders(const TTrails& trails) {
    for (auto it = trails.Folders.rbegin(); it != trails.Folders.rend(); ++it) {
      std::error_code ec;
      const fs::path folder = it->Path();
      if (!files_.FolderExists(folder) || fs::is_symlink(fs::symlink_status(folder, ec)) ||
          !files_.IsBelow(folder, place_.GameFolder)) {
        continue;
      }
      files_.RemoveStaleTemporaries(folder);
      if (files_.List(folder).empty() && files_.RemoveEntryIfPresent(folder)) {
        Info(HostForm(it->Relative), "Removed the folder " + HostForm(it->Relative) + ", which the mod had created.");
      } else {
        keptFolders_.push_back(*it);
      }
    }
  }

  void Info(const std::string& file, std::string text) { report_.Lines.push_back({llInstall, std::move(text), file}); }
  void Warn(const std::string& file, std::string text) {
    ++report_.Warnings;
    report_.Lines.push_back({llWarning, std::move(text), file});
  }
  void Conflict(const std::string& file, const std::string& shown) {
    ++report_.Conflicts;
    report_.Lines.push_back(
        {llError, "Left " + shown + " as it is: it has changed since the mod was installed.", file});
  }
  void Fail(const fs::path&, const std::string& file, const std::string& reason) {
    ++report_.Failures;
    report_.Lines.push_back({llError, "Could not restore " + file + ": " + reason, file});
  }

  const TJournalPlace& place_;
  const TUndoOptions& options_;
  TUndoReport& report_;
  common::TFileSystem& files_;
  std::map<std::string, TERFFile> copies_;
  std::vector<TCreatedFolder> keptFolders_;
};

// The runs that hold what an undo left as it is, one per game folder, as the journal keeps them.
std::vector<TJournalRun> KeptRuns(const TTrails& trails, std::vector<size_t> kept,
                                  const std::vector<TCreatedFolder>& keptFolders) {
  std::vector<TJournalRun> runs;
  const auto runFor = [&runs](const fs::path& gameFolder) -> TJournalRun& {
    for (TJournalRun& run : runs) {
      if (run.GameFolder == gameFolder) return run;
    }
    return runs.emplace_back(
        TJournalRun{.GameFolder = gameFolder, .CreatedFolders = {}, .Changes = {}, .Finished = true});
  };
  for (auto it = keptFolders.rbegin(); it != keptFolders.rend(); ++it)
    runFor(it->GameFolder).CreatedFolders.push_back(it->Relative);
  std::sort(kept.begin(), kept.end());
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  for (size_t index : kept) {
    const TTrail& trail = trails.Items[index];
    TJournalChange change = trail.First;
    change.After = trail.LastAfter;
    if (!change.IsResource()) change.ByResource = trail.ByResource;
    runFor(trail.GameFolder).Changes.push_back(std::move(change));
  }
  return runs;
}

// Deletes the kept copies that no change of `runs` refers to any more.
void RemoveUnusedCopies(const TJournalPlace& place, const std::vector<TJournalRun>& runs, common::TFileSystem& files) {
  std::set<std::string> used;
  for (const TJournalRun& run : runs) {
    for (const TJournalChange& change : run.Changes) {
      used.insert(change.Before);
      used.insert(change.ArchiveBefore);
    }
  }
  const fs::path copies = JournalFolder(place) / "copies";
  if (!files.FolderExists(copies)) return;
  for (const std::string& name : files.List(copies)) {
    if (used.count(name) == 0) files.RemoveEntryIfPresent(copies / name);
  }
}

void SaveJournal(const TJournalPlace& place, const std::vector<TJournalRun>& runs, const std::string& stateId,
                 common::TFileSystem& files) {
  const fs::path file = JournalFile(place);
  if (runs.empty()) {
    files.RemoveEntryIfPresent(file);
  } else {
    files.ReplaceWholeFile(file, TInstallJournal::Text(runs, stateId));
  }
  RemoveUnusedCopies(place, runs, files);
  // A mod with nothing left recorded leaves no folder behind; the state folder keeps its identity.
  if (runs.empty()) {
    files.RemoveEntryIfPresent(JournalFolder(place) / "copies");
    files.RemoveEntryIfPresent(JournalFolder(place));
  }
}

} // namespace

TUndoReport UndoJournal(const TJournalPlace& place, const TUndoOptions& options, common::TFileSystem& files) {
  TUndoReport report;
  // Load refuses a record whose folders lead out of the game folder, before anything is removed there.
  const TInstallJournal journal = TInstallJournal::Load(place, files);
  // What a kill left while the journal was rewritten or a copy was kept.
  files.RemoveStaleTemporaries(JournalFolder(place));
  files.RemoveStaleTemporaries(JournalFolder(place) / "copies");
  const std::vector<TJournalRun>& runs = journal.Runs();
  const bool unfinishedOnly = options.Scope == TUndoScope::UnfinishedRun;
  if (runs.empty() || (unfinishedOnly && !journal.HasUnfinishedRun())) {
    report.NothingRecorded = true;
    return report;
  }
  const size_t from = unfinishedOnly ? runs.size() - 1 : 0;
  TTrails trails = TrailsOf(runs, from, place.GameFolder);
  TUndo undo(place, options, report, files);
  const std::vector<size_t> kept = undo.Run(trails);

  std::vector<TJournalRun> remaining(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(from));
  for (TJournalRun& run : KeptRuns(trails, kept, undo.KeptFolders())) remaining.push_back(std::move(run));
  SaveJournal(place, remaining, journal.StateId(), files);
  return report;
}

void ClaimJournalFolders(common::FolderLocks& locks, const fs::path& programFolder, const fs::path& gameFolder,
                         common::TFileSystem& files) {
  for (const fs::path& folder : {programFolder, gameFolder}) {
    if (!files.LockFolder(locks, folder)) throw EFolderInUse(common::WithTrailingSeparator(folder.string()));
  }
}

std::vector<TJournalStatusLine> JournalStatus(const TJournalPlace& place, common::TFileSystem& files) {
  const TInstallJournal journal = TInstallJournal::Load(place, files);
  const TTrails trails = TrailsOf(journal.Runs(), 0, place.GameFolder);
  const auto stateOf = [](const TTrail& trail, const std::string& now) {
    if (LeftByTheRuns(trail, now)) return TJournalFileState::AsInstalled;
    if (now == trail.First.Before) return TJournalFileState::AsBefore;
    return TJournalFileState::ChangedSince;
  };
  std::vector<TJournalStatusLine> lines;
  for (size_t index : trails.Files) {
    const TTrail& file = trails.Items[index];
    RequireInside(files, file.Target.parent_path(), place.GameFolder, "game");
    const std::string now = StateOfFile(files, file.Target);
    const TJournalFileState state = stateOf(file, now);
    if (!file.ByResource || state != TJournalFileState::ChangedSince || now == kAbsentState) {
      lines.push_back({HostForm(file.First.File), state});
      continue;
    }
    const TERFFile archive = LoadArchive(files, file.Target);
    for (size_t r : file.Resources) {
      const TTrail& resource = trails.Items[r];
      lines.push_back({ResourceShown(resource.First),
                       stateOf(resource, StateOfResource(archive, resource.First.ResRef, resource.First.Type))});
    }
  }
  return lines;
}

std::optional<TOldJournalNote> AdoptOldJournal(const fs::path& programFolder, const TJournalPlace& place,
                                               common::TFileSystem& files) {
  const fs::path old = OldJournalFile(programFolder);
  const fs::path oldFolder = old.parent_path();
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(oldFolder, ec))) return std::nullopt;
  const std::string prefix = "Ignoring the install journal in " + oldFolder.string() + ": ";
  const auto ignoring = [&prefix](const std::string& why) { return TOldJournalNote{prefix + why, true}; };
  if (!files.IsBelow(oldFolder / "copies", programFolder) || !files.IsBelow(old, programFolder)) {
    return ignoring(common::UnsafePathMessage(oldFolder, "program") + ".");
  }
  if (!files.FileExists(old)) return std::nullopt;
  TInstallJournal journal;
  try {
    journal = TInstallJournal::LoadFile(old, files);
  } catch (const EJournalError& damage) {
    return ignoring(damage.what());
  }
  const fs::path game = fs::path(common::WithTrailingSeparator(place.GameFolder.lexically_normal().string()));
  for (const TJournalRun& run : journal.Runs()) {
    if (fs::path(common::WithTrailingSeparator(run.GameFolder.lexically_normal().string())) != game) {
      return ignoring("it records an install into " + run.GameFolder.string() + ", not into " + game.string() +
                      ": a mod's folder never says what an uninstall puts back.");
    }
  }
  if (files.FileExists(JournalFile(place))) {
    return ignoring("the game folder already holds this mod's install journal.");
  }
  // Copies first, then the journal that names them, then the old journal goes: taken over once.
  RequireRecordInside(place, files);
  const std::string stateId = EnsureStateFolder(place.GameFolder, files);
  files.CreateFolderPath(JournalFolder(place) / "copies");
  std::set<std::string> states;
  for (const TJournalRun& run : journal.Runs()) {
    for (const TJournalChange& change : run.Changes) {
      for (const std::string& state : {change.Before, change.ArchiveBefore}) {
        if (IsState(state) && state != kAbsentState && state != kUnknownState) states.insert(state);
      }
    }
  }
  for (const std::string& state : states) {
    const fs::path copy = oldFolder / "copies" / state;
    if (files.FileExists(copy) && !files.FileExists(JournalCopy(place, state))) {
      files.CopyFileContents(copy, JournalCopy(place, state));
    }
  }
  files.ReplaceWholeFile(JournalFile(place), TInstallJournal::Text(journal.Runs(), stateId));
  files.RemoveEntryIfPresent(old);
  for (const std::string& state : states) files.RemoveEntryIfPresent(oldFolder / "copies" / state);
  files.RemoveEntryIfPresent(oldFolder / "copies");
  files.RemoveEntryIfPresent(oldFolder);
  return TOldJournalNote{"Took over the install journal " + old.string() + " into " + JournalFile(place).string() + ".",
                         false};
}

} // namespace kestrun
