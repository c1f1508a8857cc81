#pragma once

#include "common/Errors.h"
#include "common/FileHelpers.h"
#include "common/FolderLocks.h"
#include "common/IniFile.h"
#include "common/JournalingFileSystem.h"
#include "patcher/instructions/Settings.h"
#include "patcher/log/LogLevel.h"

#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kestrun {

// The hidden folder of a game folder that holds the record of every install into it: "id", the
// folder's identity (made with it, recorded in each journal), and one folder per mod, named by its
// ModRecordKey, holding "journal.txt" and in "copies" the unaltered content of every file the mod's runs
// replaced, each named by its SHA-256.
inline constexpr std::string_view kStateFolderName = ".kestrun";
// Where journals were kept before, inside a mod's program folder: taken over once (AdoptOldJournal),
// else ignored.
inline constexpr std::string_view kOldJournalFolderName = "installjournal";

// A recorded state of a file or of a resource in an archive: absent, not known, else its SHA-256 (hex).
inline constexpr std::string_view kAbsentState = "-";
inline constexpr std::string_view kUnknownState = "?";

// The install journal cannot be read or written.
class EJournalError : public common::ECodedError {
public:
  // kErrForeign: the journal was not written in the game folder that holds it.
  // kErrUnsafe: the state folder, the mod's record or its copies lead out of the game folder.
  enum TCode : int32_t { kErrDamaged = 1, kErrWrite = 2, kErrForeign = 3, kErrUnsafe = 4 };
  EJournalError(const std::string& message, TCode code) : common::ECodedError(message, code) {}
  // " (JRN-" + code + ")".
  std::optional<std::string> LogTag() const override { return " (JRN-" + std::to_string(Code()) + ")"; }
};

// One change a run made below its game folder: a file replaced or created as a whole, an archive whose
// changed resources follow as changes of their own, or one resource inside such an archive.
struct TJournalChange {
  std::string File;          // below the game folder, parts separated by "/"
  std::string ResRef;        // a resource's name inside the archive File; empty for a file
  uint16_t Type = 0;         // a resource's type
  std::string ArchiveBefore; // a resource's archive before the change: its copy holds the resource's old bytes
  std::string Before;        // state before the change
  std::string After;         // state after the change
  bool ByResource = false;   // a file: an archive whose changed resources are listed after it

  bool IsResource() const noexcept { return !ResRef.empty(); }
};

// One install run as the journal holds it.
struct TJournalRun {
  std::filesystem::path GameFolder;
  std::vector<std::string> CreatedFolders; // below the game folder, outermost first
  std::vector<TJournalChange> Changes;     // in the order they were made
  bool Finished = false;                   // false: the run was killed before its end
};

// Where one mod's record lives: the game folder it was installed into and the mod's identity there.
struct TJournalPlace {
  std::filesystem::path GameFolder;
  std::string ModKey; // ModRecordKey
};

// The name of a mod's record folder: a digest of the mod's name ("WindowCaption", or when it gives
// none the name of the folder that holds its data folder, `dataFolder`'s parent), the install option's
// ID (empty for none) and the instruction file's name, so that no two mods, and no two options of one,
// share a record, wherever the mod was started from.
std::string ModRecordKey(const TSettings& settings, std::string_view option, std::string_view instructionFile,
                         const std::filesystem::path& dataFolder);

// What a mod's runs recorded in a game folder.
class TInstallJournal {
public:
  // Reads the journal of the mod `place` names; no journal means no runs. A last line that a kill cut
  // short is left out (its change was never made). Raises EJournalError: kErrUnsafe when the record's
  // folders lead out of the game folder, kErrForeign when the journal was not written there (its
  // identity is not the state folder's), kErrDamaged for any other damage.
  static TInstallJournal Load(const TJournalPlace& place, common::TFileSystem& files = common::HostFileSystem());
  // Reads a journal file as it is, without the checks of its place (an old program folder's journal).
  static TInstallJournal LoadFile(const std::filesystem::path& file,
                                  common::TFileSystem& files = common::HostFileSystem());

  const std::vector<TJournalRun>& Runs() const noexcept { return runs_; }
  // True when the last run never reached its end: it was killed or the machine stopped.
  bool HasUnfinishedRun() const noexcept { return !runs_.empty() && !runs_.back().Finished; }
  // True when a finished run changed something in a game folder.
  bool RecordsInstall() const;

  // The identity of the state folder the journal says it was written in; empty for an old journal.
  const std::string& StateId() const noexcept { return stateId_; }

  // The journal text of `runs`, written in the state folder of identity `stateId`, as Load reads it back.
  static std::string Text(const std::vector<TJournalRun>& runs, const std::string& stateId);

private:
  std::vector<TJournalRun> runs_;
  std::string stateId_;
};

// The state folder of a game folder; a mod's record folder, journal file and kept copy in it.
std::filesystem::path StateFolder(const std::filesystem::path& gameFolder);
std::filesystem::path JournalFolder(const TJournalPlace& place);
std::filesystem::path JournalFile(const TJournalPlace& place);
std::filesystem::path JournalCopy(const TJournalPlace& place, std::string_view state);
// The old place of a journal, inside a program folder.
std::filesystem::path OldJournalFile(const std::filesystem::path& programFolder);

// True when `path` lies in a state folder, by its name or where its links lead: no list of an instruction
// file and no extraction writes there, so that nothing a mod ships becomes part of an install record.
bool IsInStateFolder(const std::filesystem::path& path);

// Raises EJournalError (kErrUnsafe) when the state folder, the mod's record folder or its copies lead
// out of the game folder (a link): no record is read or written through one.
void RequireRecordInside(const TJournalPlace& place, common::TFileSystem& files = common::HostFileSystem());
// The identity of the game folder's state folder, made with the folder when there is none yet; what a
// killed run left half-written there is deleted first. Only for a game folder the caller holds. Raises
// EJournalError (kErrUnsafe), writing nothing, when the state folder leads out of the game folder.
std::string EnsureStateFolder(const std::filesystem::path& gameFolder,
                              common::TFileSystem& files = common::HostFileSystem());

// What became of a journal found in a program folder: taken over, or ignored (a warning) and why.
struct TOldJournalNote {
  std::string Text;
  bool Ignored = false;
};
// Takes over the journal an earlier version kept in `programFolder`, once: only when each of its runs
// names `place`'s game folder and the mod has no record there yet; then it is gone from the program
// folder. Nothing when there is none.
std::optional<TOldJournalNote> AdoptOldJournal(const std::filesystem::path& programFolder, const TJournalPlace& place,
                                               common::TFileSystem& files = common::HostFileSystem());

class TERFFile;

// Records each change of a run below its game folder before the change is made: an unaltered copy of
// the file, then a journal entry with the states before and after (for an archive, also each resource
// that differs), both synced before the rename, and only then the replacement. A kill at any moment leaves a
// journal from which every file can be put back as it was before the run.
class TJournalRecorder : public common::TChangeRecorder {
public:
  explicit TJournalRecorder(std::filesystem::path programFolder);
  // The mod's identity, under which its runs are recorded in the game folder (ModRecordKey).
  void SetModKey(std::string key) { modKey_ = std::move(key); }
  // The file system the recorder reads the run's files and makes its own copies and folders through (not
  // owned): the one under the run's journaling file system, so that a dry run's record stays in its scratch
  // folder. The host's until set.
  void SetFiles(common::TFileSystem& files) { files_ = &files; }
  common::TFileSystem& Files() const noexcept { return *files_; }
  ~TJournalRecorder() override;
  TJournalRecorder(const TJournalRecorder&) = delete;
  TJournalRecorder& operator=(const TJournalRecorder&) = delete;

  // Begins the run's record once its game folder is known; later calls change nothing. Replacements
  // outside the game folder, and the journal's own, are never recorded.
  void StartRun(const std::filesystem::path& gameFolder);
  // Makes every replacement of the run durable, then marks the run's end in the journal, whatever its
  // outcome. Raises EJournalError (kErrWrite).
  void EndRun();

  // True for a file the run records. Starts hashing the old content of a large one on a thread of its
  // own, while the new content is written, unless `hint` holds that content already.
  bool WillReplace(const std::filesystem::path& target, const common::TReplacementHint* hint) override;
  // `target` is about to be read and then replaced: a large one that the run records is hashed from
  // now on, on a thread of its own, so that the hash is ready when its replacement begins.
  void HashAhead(const std::filesystem::path& target);
  // Raise EJournalError (kErrWrite) when the record cannot be written: the change is then not made. An
  // archive whose writer's `hint` holds its loaded bytes and the archive being written (a `const
  // TERFFile*`) is recorded from them, while the file is still the one the hint's stamp names, instead
  // of reading both versions back.
  void BeforeReplace(const std::filesystem::path& target, const std::filesystem::path& temporary,
                     const std::string& newContentSha256, const common::TReplacementHint* hint) override;
  void FolderCreated(const std::filesystem::path& folder) override;
  // While a run is recorded, the folders of its replacements are synced once each, at its end: a
  // rename lost to a crash before then leaves a file the journal puts back like any other.
  void AfterReplace(const std::filesystem::path& target) override;
  // Syncs the copies and records of the replacement about to be renamed into place.
  void BeforeRename(const std::filesystem::path& target) override;

private:
  // The resource changes of `change.File` (an archive) from what its writer's hint holds, `beforeSha256`
  // being the digest of its old content; false when the hint no longer tells of the file.
  bool RecordHinted(const std::filesystem::path& target, const common::TReplacementHint& hint, const TERFFile& after,
                    const std::string& beforeSha256, TJournalChange& change, std::vector<TJournalChange>& resources);

  std::optional<std::string> Recorded(const std::filesystem::path& path) const;
  void KeepCopy(const std::filesystem::path& target, const std::string& state);
  void Append(const std::string& lines);
  void SyncReplacedFolders();
  // The SHA-256 of `target`'s content: the one WillReplace started, when the file has not changed
  // since; else read now.
  std::string HashOfOldContent(const std::filesystem::path& target);
  // Starts hashing a large `target` unless its hash, of the content it has now, is under way.
  void StartEarlyHash(const std::filesystem::path& target);
  void SyncRecords();

  std::filesystem::path programFolder_;
  common::TFileSystem* files_ = &common::HostFileSystem();
  std::string modKey_;
  std::filesystem::path gameFolder_;
  TJournalPlace place_;
  std::mutex mutex_;
  int fd_ = -1;
  std::set<std::filesystem::path> unsyncedFolders_;
  bool copiesUnsynced_ = false;
  bool recordsUnsynced_ = false;
  struct TEarlyHash {
    common::FileStamp Stamp;
    std::future<std::string> Digest;
  };
  std::map<std::string, TEarlyHash> earlyHashes_;
};

// How far an undo reaches: every run of the journal (uninstall, reinstall), or the unfinished last one (recovery).
enum class TUndoScope { AllRuns, UnfinishedRun };

struct TUndoOptions {
  TUndoScope Scope = TUndoScope::AllRuns;
  // Put back also what was changed since the mod's last run (by another mod or by hand).
  bool Force = false;
};

// One line of an undo: llInstall for what was done, llWarning, llError.
struct TUndoLine {
  TLogLevel Level = llInstall;
  std::string Text;
  std::string File; // the file (game-folder relative, host separators) the line is about
};

struct TUndoReport {
  std::vector<TUndoLine> Lines;
  int Restored = 0;  // files and resources put back to their content before the runs
  int Deleted = 0;   // files and resources the runs had added, removed
  int Conflicts = 0; // changed since the mod's last run, left as they are
  int Failures = 0;  // could not be put back
  int Warnings = 0;
  bool NothingRecorded = false; // the journal holds nothing the scope reaches
};

// Puts every file and archive resource the runs in `options.Scope` changed back to its state before the
// first of them in the game folder of `place` (never a folder read from the journal), deletes what they
// created, removes the empty folders they created, and keeps in the journal only what it left as it is. An
// archive that nobody changed since is put back as a whole; otherwise resource by resource, so that other
// mods' changes to its other resources stay. A file or resource changed since the mod's last run is a
// conflict, left alone unless `options.Force`. The files the runs added are deleted before anything is
// restored, and a restoration refused for lack of space is tried again after the others, so that a full
// disk is emptied as far as the mod filled it in one undo. Raises EJournalError for a journal that Load
// refuses; a file that cannot be put back (one whose folder leads out of the game folder among them) is a
// failure line.
TUndoReport UndoJournal(const TJournalPlace& place, const TUndoOptions& options,
                        common::TFileSystem& files = common::HostFileSystem());

enum class TJournalFileState { AsInstalled, AsBefore, ChangedSince };

struct TJournalStatusLine {
  std::string Shown; // "override/x.2da", or "name.utc in modules/x.mod"
  TJournalFileState State = TJournalFileState::AsInstalled;
};

// Claims in `locks` the program folder and the game folder, as an undo must before it puts files back.
// Raises EFolderInUse for the first folder another run holds.
void ClaimJournalFolders(common::FolderLocks& locks, const std::filesystem::path& programFolder,
                         const std::filesystem::path& gameFolder,
                         common::TFileSystem& files = common::HostFileSystem());

// Each file and archive resource the journal says the mod changed, and how it is now. Raises
// EJournalError for a journal that Load refuses; a file whose folder leads out of the game folder is
// refused (EJournalError kErrUnsafe), not read.
std::vector<TJournalStatusLine> JournalStatus(const TJournalPlace& place,
                                              common::TFileSystem& files = common::HostFileSystem());

} // namespace kestrun
