#pragma once

#include "patcher/engine/ListWorker.h"
#include "patcher/engine/ResourceStore.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrun {

// Where the file of a GFF or sound-set file section is: the section's own name in override in the
// early form; in the extended form "!Filename", "!Destination" (override or an archive) and
// "!ReplaceFile".
struct TListFileTarget {
  std::string section;
  std::string fileName;
  std::string destination;
  bool replace = false;
};

// A located file of a list: where it is saved, its bytes to patch, and whether they are the mod's
// (or the user's) copy that is not at its place yet.
struct TLocatedFile {
  TResourceLocation where;
  std::string bytes;
  bool copied = false;
};

// How the lines of a list name its files and their changes ("GFF file", "fields").
struct TListFileWords {
  std::string file;
  std::string changes;
};

// Where a list's file is, override or an archive, and how it is saved there: shared by the GFF,
// sound-set, compile and install workers of one run, which keeps the names the run placed in each
// archive.
class TListFilePlacement : private TListWorker {
public:
  explicit TListFilePlacement(TRunContext& context) : TListWorker(context) {}

  TListFileTarget ListFileTargetOf(const std::string& section) const;
  // Tells the resource store which archive each of a list's file sections names, so that an archive
  // is written once the last section placed in it is done.
  void PlanArchiveUses(const std::vector<std::string>& sections);
  std::optional<TLocatedFile> LocateListFile(const TListFileTarget& target);
  // The name the lines use for a located file: the picked name in patcher mode, the file name of a
  // resource inside an archive.
  std::string LocatedFileName(const TLocatedFile& located) const;
  // Saves `patched` at the located file's place after its backup when `changes` were made; with
  // none, a warning, and only a copy placed into an archive is written (it is a change of its own).
  void SaveListFile(const TLocatedFile& located, int32_t changes, const std::function<std::string()>& patched,
                    const TListFileWords& words);

  // The archive that `destination` (a path below the game folder, as the instruction file wrote it)
  // names, loaded and held by the resource store. Nothing after an error line when it leads out of the
  // game folder, does not exist, or is damaged (the reader's message and code); the archive is untouched.
  std::optional<std::filesystem::path> LocateArchive(const std::string& destination);
  // The resource that the file `file` becomes inside the archive `archive` shown as `shownAs`: its
  // ResRef and type. A name longer than a ResRef holds is cut to its first 16 characters, with a
  // warning line. Nothing after an error line when its extension is no known resource type, its
  // name is empty, or another file of the run was placed in that archive under the same name.
  std::optional<TResourceName> ArchiveResourceName(const std::string& file, const std::filesystem::path& archive,
                                                   const std::string& shownAs);
  // Backs up the file at `where` (a whole archive for a resource) when the locator keeps a copy of it,
  // with the log line that says so.
  void BackUpBeforeChange(const TResourceLocation& where);

private:
  std::optional<TLocatedFile> LocateListFileInArchive(const TListFileTarget& target);

  // The files placed into archives by this run, by archive and resource name (lower case): the first
  // file placed under each name.
  std::map<std::string, std::string> filesPlacedInArchives_;
};

} // namespace kestrun
