#pragma once

#include "common/FileHelpers.h"
#include "patcher/formats/UERFFile.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrun {

class TPatchFileHandler;

// Where a list reads and saves one file: a loose file, or a resource inside an archive file.
struct TResourceLocation {
  // The loose file, or the archive that holds the resource.
  std::filesystem::path file;
  // The resource inside `file`, when `file` is an archive.
  std::optional<TResourceName> resource;
  // How the log names the file or archive: the destination as the instruction file wrote it.
  std::string shownAs;

  bool InArchive() const noexcept { return resource.has_value(); }
};

// Reads and saves files and archive resources for the work lists, so that a list does the same
// whether its file is loose or inside an archive. An archive is loaded once and held while the list
// still needs it, so that a list that changes many resources of one archive writes it once; at most
// kMaxHeldArchives are held at a time. A loose file the install list copies and a later list changes is
// held too (HoldCopy), so that it is written once, changed. Every write is an atomic replacement, and
// every player's file (an archive as a whole) is backed up through the file locator before its first
// change.
class TResourceStore {
public:
  // The archive the current entry works on, and one that a later entry needs again.
  static constexpr size_t kMaxHeldArchives = 2;

  explicit TResourceStore(TPatchFileHandler& files) : files_(files) {}
  TResourceStore(const TResourceStore&) = delete;
  TResourceStore& operator=(const TResourceStore&) = delete;

  // The archive `file`, loaded on first use and held; `namedAs` is the destination that named it,
  // matched against the planned entries. Raises EERFError for a damaged archive and
  // common::EFileOpenError for one that cannot be read; nothing is held then.
  const TERFFile& Archive(const std::filesystem::path& file, std::string_view namedAs = {});
  // The bytes at `where`, or nothing when the loose file or the resource is not there. Raises what
  // Archive raises, and common::EFileOpenError for a loose file that cannot be read.
  std::optional<std::string> Read(const TResourceLocation& where);
  // Keeps the unaltered copy of a loose file through the locator's BackUp, before its first change;
  // true when a copy was written now. An archive is backed up (with its log line) when its held
  // changes are written: until then the file on disk is the player's. False for a resource.
  bool BackUp(const TResourceLocation& where);
  // Makes `bytes` the content at `where`: a loose file is replaced at once (writable afterwards), its
  // held copy with it; a resource is put into its held archive, written when the archive is let go.
  void Write(const TResourceLocation& where, std::string bytes);

  // The install list's copy of the loose file `file`, which a later list changes: held instead of
  // written, so that the file reaches the disk once, with the later list's changes. Read, ReadFile,
  // Archive and Write take it for the file's content; WriteHeldCopies writes what no list took.
  void HoldCopy(const std::filesystem::path& file, std::string bytes);
  bool HoldsCopy(const std::filesystem::path& file);
  // The held copy named `name` (any letter case) in `folder`, when one is held.
  std::optional<std::filesystem::path> HeldCopyIn(const std::filesystem::path& folder, std::string_view name);
  // Forgets the held copy of `file`: the caller replaces the whole file.
  void DropCopy(const std::filesystem::path& file);
  // The loose file's content: its held copy, or the file as read. Raises what the read raises.
  std::string ReadFile(const std::filesystem::path& file);
  // Writes every held copy, each by one atomic replacement (writable afterwards). Every one is
  // tried; the first failure is raised, the others are error lines.
  void WriteHeldCopies();

  // The archive destinations that the entries of the list about to run name, in entry order (empty
  // for an entry that names none), so that each archive is written as soon as no later entry needs it.
  void PlanEntries(const std::vector<std::string>& destinations);
  // Entry `index` of the planned list is done: each held archive that no later entry names is written
  // and let go. A failure to write one is raised by WriteHeldArchives, once the list has ended.
  void EntryDone(size_t index);
  // Writes every held archive that changed, each by one atomic replacement after its backup, several
  // at once, lets them all go and ends the plan. Raises the first failure; the others are error lines.
  void WriteHeldArchives();
  // Writes the held archive `file` if it changed and lets it go, so that a list may replace the file
  // itself; nothing when it is not held.
  void Release(const std::filesystem::path& file);
  // Waits for the archives being written, without reporting them: for an owner going away before its
  // list ended.
  void WaitForWriting() noexcept;

private:
  struct THeldArchive {
    std::string key;
    std::filesystem::path file;
    // The file's bytes as loaded: the resources nobody changed, and the content of its backup.
    std::shared_ptr<const std::string> loaded;
    // The file as it was when loaded; nothing when that could not be told.
    std::optional<common::FileStamp> identity;
    TERFFile archive;
    // The destinations that named it, as the plan keys them.
    std::set<std::string> namedAs;
    uint64_t lastUsed = 0;
    // Loaded from a held copy, which only this archive's write puts on disk.
    bool fromCopy = false;
  };
  // One key for every spelling of an archive's path.
  const std::string& KeyOf(const std::filesystem::path& file);
  THeldArchive& Hold(const std::filesystem::path& file, std::string_view namedAs);
  // The first entry from the next one on that names the archive; SIZE_MAX for none or not known.
  size_t NextUse(const THeldArchive& held) const;
  // Lets go of the held archive that is needed again the latest (or, alike, was used the longest
  // ago) until another one may be held.
  void MakeRoom();
  // Lets go of a held archive: it is written with the next few that are let go.
  void LetGo(std::map<std::string, THeldArchive>::iterator held);
  // Starts writing the archives let go, on threads of their own; `wait` waits for them and reports.
  void WriteDone(bool wait);

  // One archive's write: where its backup goes (when one is due) and how it went.
  struct TWrite {
    const THeldArchive* held = nullptr;
    std::optional<std::filesystem::path> backup;
    bool backedUp = false;
    std::exception_ptr failure;
  };
  // Archives let go and being written while the list goes on.
  struct TBatch {
    std::vector<THeldArchive> archives;
    std::vector<TWrite> writes;
    std::future<void> done;
  };
  // The writes of the changed ones of `archives`, each with its backup target (when one is due).
  std::vector<TWrite> PrepareWrites(const std::vector<THeldArchive>& archives);
  // Writes them at once, each after its backup. Every archive is tried even when one cannot be
  // written: one refusal must not cost the others their changes.
  static void CarryOutWrites(std::vector<TWrite>& writes, common::TFileSystem& files);
  // Notes and logs the backups made; a failure is kept.
  void ReportWrites(const std::vector<TWrite>& writes);
  // Waits for the batch being written, if any, and reports it.
  void FinishWriting();
  bool IsBeingWritten(const std::string& key) const;
  // The first failure is kept, to be raised when the list ends; later ones are error lines.
  void KeepFailure(const std::exception_ptr& failure);
  void RaiseKeptFailure();

  TPatchFileHandler& files_;
  std::map<std::string, THeldArchive> held_;
  // Let go and waiting to be written.
  std::vector<THeldArchive> done_;
  std::unique_ptr<TBatch> writing_;
  std::map<std::string, std::string> keys_;
  // Key -> the held copy of a loose file and its content.
  std::map<std::string, std::pair<std::filesystem::path, std::shared_ptr<const std::string>>> copies_;
  // Planned destination -> the entries that name it, in order.
  std::map<std::string, std::vector<size_t>> plan_;
  size_t nextEntry_ = 0;
  uint64_t uses_ = 0;
  std::exception_ptr keptFailure_;
};

} // namespace kestrun
