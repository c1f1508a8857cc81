/*
 * Finds the place and the bytes of a file that a list patches, either in override through the file
 * handler or inside an archive held by the resource store, and saves the result there. A worker
 * turns a section into a target with ListFileTargetOf, gets the bytes from LocateListFile, patches
 * them and hands the outcome to SaveListFile, which backs up before it writes. A refused entry
 * comes back as nothing, so the caller can skip it and go on. The map of placed names lives as
 * long as the object, so name clashes between lists are seen when those lists share one object.
 */
#include "common/FileHelpers.h"
#include "common/HostPath.h"
#include "common/Text.h"
#include "patcher/instructions/InstructionForm.h"
#include "patcher/engine/ArchiveDestination.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrun {

namespace fs = std::filesystem;

// GFF files are searched before sound sets and the first match wins, so a section present in both
// resolves to its GFF entry. A section found in neither gets its own name as the file name, with
// replace off.
TListFileTarget TListFilePlacement::ListFileTargetOf(const std::string& section) const {
  // Each list asks for the sections it names, whose placement the model holds.
  auto targetOf = [&section](const TFilePlacement& placement) {
    return TListFileTarget{section, placement.FileName, placement.Destination, placement.Replace};
  };
  for (const TGffFileTarget& file : parsed_.GffFiles) {
    if (file.Section == section) return targetOf(file.Placement);
  }
  for (const TSoundSetTarget& soundSet : parsed_.SoundSets) {
    if (soundSet.Section == section) return targetOf(soundSet.Placement);
  }
  return targetOf({section, "", false});
}

// The store gets one element per section in the given order, with an empty string for a section
// that names no archive. Of three sections where the second names an archive, three elements
// arrive and the second is filled; leaving the others out would shift the positions.
void TListFilePlacement::PlanArchiveUses(const std::vector<std::string>& sections) {
  std::vector<std::string> destinations;
  destinations.reserve(sections.size());
  for (const std::string& section : sections) {
    std::string destination = ListFileTargetOf(section).destination;
    destinations.push_back(NamesArchive(destination) ? std::move(destination) : std::string());
  }
  resources_.PlanEntries(destinations);
}

std::optional<TLocatedFile> TListFilePlacement::LocateListFile(const TListFileTarget& target) {
  if (!NamesArchive(target.destination)) {
    if (!NamesOverride(target.destination)) {
      WriteLog("Invalid destination \"" + target.destination + "\" for file " + target.fileName + ", skipping...",
               llError);
      return std::nullopt;
    }
    // LocateFile has to succeed before GetFilePath is asked below, because that path is the
    // handler's current file.
    if (!fileHandler_.LocateFile(target.fileName, pfkGFF, target.replace)) {
      WriteLog("No valid " + target.fileName + " file was opened, skipping...", llWarning);
      return std::nullopt;
    }
    TLocatedFile located{{fileHandler_.GetFilePath(), std::nullopt, ""}, {}, false};
    located.bytes = resources_.ReadFile(located.where.file);
    return located;
  }
  return LocateListFileInArchive(target);
}

std::optional<TLocatedFile> TListFilePlacement::LocateListFileInArchive(const TListFileTarget& target) {
  const std::string& name = target.fileName;
  const std::string& shownAs = target.destination;
  if (!CheckListFileName(name)) return std::nullopt;
  const std::optional<fs::path> archive = LocateArchive(shownAs);
  if (!archive) return std::nullopt;
  const std::optional<TResourceName> resource = ArchiveResourceName(name, *archive, shownAs);
  if (!resource) return std::nullopt;
  TLocatedFile located{{*archive, resource, shownAs}, {}, true};

  // With replace set, the archive's own copy is not looked at here and the bytes come from the
  // mod. Without it, a resource already in the archive is patched as it stands, and `copied` is
  // cleared so that an entry without changes leaves the archive unwritten.
  std::optional<std::string> existing = target.replace ? std::nullopt : resources_.Read(located.where);
  if (existing) {
    WriteLog("Modifying file \"" + name + "\" found in " + shownAs + "...", llInstall);
    located.bytes = std::move(*existing);
    located.copied = false;
    return located;
  }
  const std::optional<fs::path> blueprint = fileHandler_.ModFilePath(name);
  if (!blueprint) return std::nullopt;
  // When the mod lacks the file, a replacing entry gives up, while an entry that would patch an
  // existing file asks for one instead.
  if (fileHandler_.Files().FileExists(*blueprint)) {
    located.bytes = fileHandler_.Files().ReadWholeFile(*blueprint);
  } else if (target.replace) {
    WriteLog("Unable to locate file \"" + name + "\" to install, skipping...", llError);
    return std::nullopt;
  } else {
    located.bytes = fileHandler_.Files().ReadWholeFile(fileHandler_.AskForMissingFile(name, pfkGFF));
  }
  // This read decides the wording of the log line; the located bytes stay the new copy. Nothing is
  // written yet: `copied` is still true, so SaveListFile puts the bytes in place even if the patch
  // changes nothing.
  const bool replacing = target.replace && resources_.Read(located.where).has_value();
  WriteLog((replacing ? "Updating and replacing file " + name + " in " : "Copying file \"" + name + "\" to ") +
               shownAs + "...",
           llInstall);
  return located;
}

std::string TListFilePlacement::LocatedFileName(const TLocatedFile& located) const {
  return located.where.InArchive() ? currentFile_ : fileHandler_.FileName();
}

void TListFilePlacement::SaveListFile(const TLocatedFile& located, int32_t changes,
                                      const std::function<std::string()>& patched, const TListFileWords& words) {
  const TResourceLocation& where = located.where;
  const std::string name = LocatedFileName(located);
  if (changes == 0) {
    WriteLog("No changes could be applied to " + words.file + " " + name + ".", llWarning);
    // The mod's copy placed into an archive is a change of its own, even with nothing else changed.
    if (located.copied) {
      BackUpBeforeChange(where);
      resources_.Write(where, located.bytes);
    }
    return;
  }
  // The backup comes before Write, or it would hold the patched bytes. `patched` is called on this
  // path alone, so an entry without changes never builds its output.
  BackUpBeforeChange(where);
  WriteLog("Modified " + std::to_string(changes) + " " + words.changes + " in " + name, llDebug);
  resources_.Write(where, patched());
  WriteLog("Finished updating " + words.file + " " + name + (where.InArchive() ? " in " + where.shownAs : ""),
           llInstall);
}

std::optional<fs::path> TListFilePlacement::LocateArchive(const std::string& destination) {
  const fs::path gameFolder = fileHandler_.GetGameFolder();
  // Like an install folder, an archive is only ever written below the game folder.
  const std::optional<fs::path> archive = fileHandler_.Files().ResolveInside(gameFolder, destination);
  if (!archive || IsInStateFolder(*archive)) {
    WriteLog("Invalid install location \"" + destination + "\" encountered! Skipping...", llError);
    return std::nullopt;
  }
  // An archive that the store already holds is accepted without asking the disk.
  if (!resources_.HoldsCopy(*archive) && !fileHandler_.Files().FileExists(*archive)) {
    WriteLog("Unable to locate archive \"" + destination + "\" in the game folder, skipping...", llError);
    return std::nullopt;
  }
  fileHandler_.RemoveStaleTemporaries(archive->parent_path().string());
  try {
    // Loading here brings damage to light before an entry is patched for the archive. EERFError
    // becomes a skipped entry; other exceptions pass on to the caller.
    resources_.Archive(*archive, destination);
  } catch (const EERFError& failure) {
    // A damaged archive costs the entries aimed at it, not the run: it is left exactly as it is.
    WriteLog("Unable to read archive \"" + destination + "\": " + failure.what() + failure.LogTag().value_or("") +
                 ", skipping...",
             llError);
    return std::nullopt;
  }
  return archive;
}

std::optional<TResourceName> TListFilePlacement::ArchiveResourceName(const std::string& file, const fs::path& archive,
                                                                     const std::string& shownAs) {
  std::optional<TResourceName> name = ResourceNameOfFile(file);
  if (!name) {
    WriteLog("Unknown resource type of file \"" + file + "\", unable to place it in " + shownAs + ", skipping...",
             llError);
    return std::nullopt;
  }
  if (name->resRef.empty()) {
    WriteLog("The name of file \"" + file +
                 "\" does not fit a resource name of 1 to 16 characters, unable to place it in " + shownAs +
                 ", skipping...",
             llError);
    return std::nullopt;
  }
  const bool cut = !IsResRef(name->resRef);
  // The game finds a resource by the first 16 characters of a longer name, and published mods rely
  // on that; two files of the run that come to the same name would overwrite each other.
  if (cut) name->resRef.resize(kMaxResRefLength);
  const std::string placed = name->resRef + file.substr(file.rfind('.'));
  const std::string key = archive.string() + "/" + common::ToLowerAscii(placed);
  // The key joins archive path and lower-case name, so one name may go into two archives.
  // "averylongscriptname1.ncs" and "averylongscriptname2.ncs" both come to "averylongscriptn.ncs":
  // try_emplace keeps the first and the second is refused. The same file name coming again passes,
  // so several lists can work on one resource.
  const auto [earlier, first] = filesPlacedInArchives_.try_emplace(key, file);
  if (!first && !common::EqualsIgnoreCase(earlier->second, file)) {
    WriteLog("The name of file \"" + file + "\" is cut to \"" + placed + "\", which file \"" + earlier->second +
                 "\" already has in " + shownAs + ", skipping...",
             llError);
    return std::nullopt;
  }
  if (cut) {
    WriteLog("The name of file \"" + file + "\" is longer than a resource name of 16 characters: it is placed in " +
                 shownAs + " as \"" + placed + "\".",
             llWarning);
  }
  return name;
}

void TListFilePlacement::BackUpBeforeChange(const TResourceLocation& where) {
  if (resources_.BackUp(where)) fileHandler_.ReportBackup(where.file);
}

} // namespace kestrun
