#include "common/FileHelpers.h"
#include "common/Text.h"
#include "patcher/engine/InstructionForm.h"
#include "patcher/engine/UKestrun.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kestrun {

namespace {

bool IsTextField(const TGFFFileHandler& gff, const std::string& path) {
  const TGFF_Field* field = gff.FindField(path);
  return field != nullptr && (field->FieldType == gftCExoString || field->FieldType == gftCResRef);
}

// A value that a ResRef field would have to cut: it would then name another resource.
bool IsResRefTooLong(const TGFFFileHandler& gff, const std::string& path, const std::string& value) {
  const TGFF_Field* field = gff.FindField(path);
  return field != nullptr && field->FieldType == gftCResRef && value.size() > kMaxResRefLength;
}

// A key of a file section that says where the file is ("!Destination", "!Filename", "!ReplaceFile")
// rather than naming a field.
bool IsPlacementKey(const std::string& key) { return !key.empty() && key.front() == '!'; }

} // namespace

TKestrun::TGffTarget TKestrun::GffTargetOf(const std::string& section) const {
  TGffTarget target;
  target.section = section;
  target.fileName = section;
  if (!extendedForm_) return target;
  const std::string fileName = instructions_.ReadString(section, "!Filename");
  if (!fileName.empty()) target.fileName = fileName;
  target.destination = instructions_.ReadString(section, "!Destination");
  target.replace = instructions_.ReadBool(section, "!ReplaceFile", false);
  return target;
}

std::optional<TKestrun::TLocatedGff> TKestrun::LocateGffFile(const TGffTarget& target) {
  if (!NamesArchive(target.destination)) {
    if (!NamesOverride(target.destination)) {
      WriteLog("Invalid destination \"" + target.destination + "\" for file " + target.fileName + ", skipping...",
               llError);
      return std::nullopt;
    }
    if (!fileHandler_.LocateFile(target.fileName, pfkGFF, target.replace)) {
      WriteLog("No valid " + target.fileName + " file was opened, skipping...", llWarning);
      return std::nullopt;
    }
    TLocatedGff located{{fileHandler_.GetFilePath(), std::nullopt, ""}, {}, false};
    located.bytes = common::ReadWholeFile(located.where.file);
    return located;
  }
  return LocateGffInArchive(target);
}

std::optional<TKestrun::TLocatedGff> TKestrun::LocateGffInArchive(const TGffTarget& target) {
  const std::string& name = target.fileName;
  const std::string& shownAs = target.destination;
  if (!CheckListFileName(name)) return std::nullopt;
  const std::optional<std::filesystem::path> archive = LocateArchive(shownAs);
  if (!archive) return std::nullopt;
  const std::optional<TResourceName> resource = ArchiveResourceName(name, shownAs);
  if (!resource) return std::nullopt;
  TLocatedGff located{{*archive, resource, shownAs}, {}, true};

  std::optional<std::string> existing = target.replace ? std::nullopt : resources_.Read(located.where);
  if (existing) {
    WriteLog("Modifying file \"" + name + "\" found in " + shownAs + "...", llInstall);
    located.bytes = std::move(*existing);
    located.copied = false;
    return located;
  }
  const std::optional<std::filesystem::path> blueprint = fileHandler_.ModFilePath(name);
  if (!blueprint) return std::nullopt;
  if (common::FileExists(*blueprint)) {
    located.bytes = common::ReadWholeFile(*blueprint);
  } else if (target.replace) {
    WriteLog("Unable to locate file \"" + name + "\" to install, skipping...", llError);
    return std::nullopt;
  } else {
    located.bytes = common::ReadWholeFile(fileHandler_.AskForMissingFile(name, pfkGFF));
  }
  const bool replacing = target.replace && resources_.Read(located.where).has_value();
  WriteLog((replacing ? "Updating and replacing file " + name + " in " : "Copying file \"" + name + "\" to ") +
               shownAs + "...",
           llInstall);
  return located;
}

void TKestrun::ProcessGFFList() {
  const std::vector<std::string> entries = instructions_.Keys("GFFList");
  if (entries.empty()) return;
  WriteLog("Modifying GFF format files...", llInstall);

  for (const std::string& entry : entries) {
    const std::string section = instructions_.ReadString("GFFList", entry);
    currentFile_ = section;
    if (!CheckListFileName(section)) continue;
    std::vector<std::string> fieldPaths = instructions_.Keys(section);
    if (fieldPaths.empty()) {
      // Unlike a file that cannot be located, a missing section ends the whole list.
      WriteLog("No instruction section found for file " + section + ", skipping...", llWarning);
      break;
    }
    const TGffTarget target = GffTargetOf(section);
    if (extendedForm_) std::erase_if(fieldPaths, IsPlacementKey);
    const std::optional<TLocatedGff> located = LocateGffFile(target);
    if (!located) continue;
    currentFile_ = target.fileName;
    PatchGffFile(*located, fieldPaths, section);
  }
  resources_.WriteHeldArchives();
}

void TKestrun::PatchGffFile(const TLocatedGff& located, const std::vector<std::string>& fieldPaths,
                            const std::string& section) {
  const TResourceLocation& where = located.where;
  // The name the lines use: the picked name in patcher mode, the resource's file name in an archive.
  const std::string name = where.InArchive() ? currentFile_ : fileHandler_.FileName();
  gffHandler_.LoadFromBytes(located.bytes, where.file.string());
  WriteLog("Modifying GFF file " + currentFile_ + "...", llInstall);

  int32_t changes = 0;
  for (const std::string& path : fieldPaths) {
    const std::string value = instructions_.ReadString(section, path);
    // Published mods empty a text or ResRef field by giving its path no value.
    const bool clears = value.empty() && !path.empty() && extendedForm_ && IsTextField(gffHandler_, path);
    if (path.empty()) WriteLog("Blank Gff Field Label encountered in instructions, skipping...", llWarning);
    if (value.empty() && !clears) {
      WriteLog("Blank value encountered for GFF field label " + path + ", skipping...", llWarning);
    }
    if (path.empty() || (value.empty() && !clears)) continue;

    const std::string resolved = ResolveValue(value);
    if (extendedForm_ && IsResRefTooLong(gffHandler_, path, resolved)) {
      // Published mods rely on the whole name; a file with a cut one is left as it was.
      const EGFFError refusal = ResRefTooLongError();
      WriteLog("Value \"" + resolved + "\" of field \"" + path + "\" in " + name + ": " + refusal.what() +
                   refusal.LogTag().value_or("") + " Skipping file...",
               llError);
      return;
    }
    if (!gffHandler_.SetFieldValue(path, resolved)) {
      WriteLog("Unable to find a field label matching \"" + path + "\" in " + name + ", skipping...", llWarning);
    } else if (!gffHandler_.ValueTaken()) {
      // A field that kept its value was not changed: no "Added value" line, and not counted.
      WriteLog("Value \"" + resolved + "\" could not be set in field \"" + path + "\" in " + name + ", skipping...",
               llWarning);
    } else {
      WriteLog("Added value \"" + resolved + "\" to field \"" + path + "\" in " + name + ".", llDebug);
      ++changes;
    }
  }

  if (changes == 0) {
    WriteLog("No changes could be applied to GFF file " + name + ".", llWarning);
    // The mod's copy placed into an archive is a change of its own, even with no field changed.
    if (located.copied) {
      BackUpBeforeChange(where);
      resources_.Write(where, located.bytes);
    }
    return;
  }
  BackUpBeforeChange(where);
  WriteLog("Modified " + std::to_string(changes) + " fields in " + name, llDebug);
  resources_.Write(where, gffHandler_.SaveToBytes());
  WriteLog("Finished updating GFF file " + name + (where.InArchive() ? " in " + where.shownAs : ""), llInstall);
}

} // namespace kestrun
