#pragma once

#include "patcher/formats/UERFFile.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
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
// whether its file is loose or inside an archive. Archives are loaded once and held until
// WriteHeldArchives, so that a list that changes many resources of one archive writes it once.
// Every write is an atomic replacement, and every player's file (an archive as a whole) is backed up
// through the file locator before its first change.
class TResourceStore {
public:
  explicit TResourceStore(TPatchFileHandler& files) : files_(files) {}
  TResourceStore(const TResourceStore&) = delete;
  TResourceStore& operator=(const TResourceStore&) = delete;

  // The archive `file`, loaded on first use and held. Raises EERFError for a damaged archive and
  // common::EFileOpenError for one that cannot be read; nothing is held then.
  const TERFFile& Archive(const std::filesystem::path& file);
  // The bytes at `where`, or nothing when the loose file or the resource is not there. Raises what
  // Archive raises, and common::EFileOpenError for a loose file that cannot be read.
  std::optional<std::string> Read(const TResourceLocation& where);
  // Keeps the unaltered copy of a loose file through the locator's BackUp, before its first change;
  // true when a copy was written now. An archive is backed up (with its log line) when its held
  // changes are written: until then the file on disk is the player's. False for a resource.
  bool BackUp(const TResourceLocation& where);
  // Makes `bytes` the content at `where`: a loose file is replaced at once (writable afterwards); a
  // resource is put into its held archive, written by WriteHeldArchives.
  void Write(const TResourceLocation& where, std::string bytes);
  // Writes every held archive that changed, each by one atomic replacement after its backup, several
  // at once, and lets them all go. Raises the first failure; the others are error lines.
  void WriteHeldArchives();
  // Writes the held archive `file` if it changed and lets it go, so that a list may replace the file
  // itself; nothing when it is not held.
  void Release(const std::filesystem::path& file);

private:
  struct THeldArchive {
    std::filesystem::path file;
    TERFFile archive;
    size_t bytes = 0;
  };
  // One key for every spelling of an archive's path.
  const std::string& KeyOf(const std::filesystem::path& file);
  THeldArchive& Hold(const std::filesystem::path& file);
  // Writes the changed ones of `archives` at once, each after its backup (when one is due).
  void WriteArchives(const std::vector<const THeldArchive*>& archives);

  TPatchFileHandler& files_;
  std::map<std::string, THeldArchive> held_;
  std::map<std::string, std::string> keys_;
  size_t heldBytes_ = 0;
};

} // namespace kestrun
