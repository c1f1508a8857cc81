#include "patcher/engine/UKestrun.h"

#include <string>
#include <vector>

namespace kestrun {

namespace {

bool IsTextField(const TGFFFileHandler& gff, const std::string& path) {
  const TGFF_Field* field = gff.FindField(path);
  return field != nullptr && (field->FieldType == gftCExoString || field->FieldType == gftCResRef);
}

} // namespace

void TKestrun::ProcessGFFList() {
  const std::vector<std::string> entries = instructions_.Keys("GFFList");
  if (entries.empty()) return;
  WriteLog("Modifying GFF format files...", llInstall);

  for (const std::string& entry : entries) {
    const std::string file = instructions_.ReadString("GFFList", entry);
    currentFile_ = file;
    if (!CheckListFileName(file)) continue;
    const std::vector<std::string> fieldPaths = instructions_.Keys(file);
    if (fieldPaths.empty()) {
      // Unlike a file that cannot be located, a missing section ends the whole list.
      WriteLog("No instruction section found for file " + file + ", skipping...", llWarning);
      return;
    }
    if (!fileHandler_.LocateFile(file, pfkGFF, false)) {
      WriteLog("No valid " + file + " file was opened, skipping...", llWarning);
      continue;
    }
    gffHandler_.LoadFromFile(fileHandler_.GetFilePath());
    WriteLog("Modifying GFF file " + file + "...", llInstall);

    const std::string located = fileHandler_.FileName(); // the picked name in patcher mode
    int32_t changes = 0;
    for (const std::string& path : fieldPaths) {
      const std::string value = instructions_.ReadString(file, path);
      // Published mods empty a text or ResRef field by giving its path no value.
      const bool clears = value.empty() && !path.empty() && extendedForm_ && IsTextField(gffHandler_, path);
      if (path.empty()) WriteLog("Blank Gff Field Label encountered in instructions, skipping...", llWarning);
      if (value.empty() && !clears) {
        WriteLog("Blank value encountered for GFF field label " + path + ", skipping...", llWarning);
      }
      if (path.empty() || (value.empty() && !clears)) continue;

      const std::string resolved = ResolveValue(value);
      if (!gffHandler_.SetFieldValue(path, resolved)) {
        WriteLog("Unable to find a field label matching \"" + path + "\" in " + located + ", skipping...", llWarning);
      } else if (!gffHandler_.ValueTaken()) {
        // A field that kept its value was not changed: no "Added value" line, and not counted.
        WriteLog(
            "Value \"" + resolved + "\" could not be set in field \"" + path + "\" in " + located + ", skipping...",
            llWarning);
      } else {
        WriteLog("Added value \"" + resolved + "\" to field \"" + path + "\" in " + located + ".", llDebug);
        ++changes;
      }
    }

    if (changes == 0) {
      WriteLog("No changes could be applied to GFF file " + located + ".", llWarning);
      continue;
    }
    if (fileHandler_.MakeBackup()) {
      WriteLog("Saving unaltered backup copy of " + located + " file in " + programFolder_ + "backup/", llInstall);
    }
    WriteLog("Modified " + std::to_string(changes) + " fields in " + located, llDebug);
    gffHandler_.SaveToFile(fileHandler_.GetFilePath());
    WriteLog("Finished updating GFF file " + located, llInstall);
  }
}

} // namespace kestrun
