#include "common/Errors.h"
#include "patcher/engine/GFFFieldAdder.h"
#include "patcher/instructions/InstructionForm.h"
#include "patcher/instructions/InstructionKeys.h"
#include "patcher/engine/ListWorkers.h"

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

} // namespace

void TGFFListWorker::Run() {
  const std::vector<TGffFileTarget>& entries = parsed_.GffFiles;
  if (entries.empty()) return;
  WriteLog("Modifying GFF format files...", llInstall);
  std::vector<std::string> sections;
  for (const TGffFileTarget& entry : entries) sections.push_back(entry.Section);
  if (extendedForm_) placement_.PlanArchiveUses(sections);

  // Every entry, also one skipped, ends with EntryDone: the archives no later entry needs are written.
  for (size_t index = 0; index < entries.size(); resources_.EntryDone(index++)) {
    const TGffFileTarget& entry = entries[index];
    currentFile_ = entry.Section;
    if (!CheckListFileName(entry.Section)) continue;
    if (!entry.SectionFound) {
      // Unlike a file that cannot be located, a missing section ends the whole list.
      WriteLog("No instruction section found for file " + entry.Section + ", skipping...", llWarning);
      break;
    }
    const TListFileTarget target = placement_.ListFileTargetOf(entry.Section);
    if (!extendedForm_) {
      LocateAndPatchGffFile(target, entry.Fields);
      continue;
    }
    // Published mods patch hundreds of files: one that is damaged or cannot be read costs its own
    // entry, as a damaged archive or sound set does, and is left exactly as it is.
    try {
      LocateAndPatchGffFile(target, entry.Fields);
    } catch (const EGFFError& failure) {
      WriteLog("Unable to patch GFF file " + target.fileName + ": " + failure.what() + failure.LogTag().value_or("") +
                   ", skipping...",
               llError);
    } catch (const common::EFileOpenError& failure) {
      WriteLog("Unable to patch GFF file " + target.fileName + ": " + failure.what() + ", skipping...", llError);
    }
  }
  resources_.WriteHeldArchives();
}

void TGFFListWorker::LocateAndPatchGffFile(const TListFileTarget& target, const std::vector<TEntry>& fields) {
  const std::optional<TLocatedFile> located = placement_.LocateListFile(target);
  if (!located) return;
  currentFile_ = target.fileName;
  PatchGffFile(*located, fields, target.section);
}

void TGFFListWorker::PatchGffFile(const TLocatedFile& located, const std::vector<TEntry>& fields,
                                  const std::string& section) {
  const std::string name = placement_.LocatedFileName(located);
  gffHandler_.LoadFromBytes(located.bytes, located.where.file.string());
  WriteLog("Modifying GFF file " + currentFile_ + "...", llInstall);

  int32_t changes = 0;
  const TNumberSyntax numbers = extendedForm_ ? TNumberSyntax::DecimalOrExponent : TNumberSyntax::Decimal;
  TGFFFieldAdder adder(context_.Values(), context_.Log(), *instructions_, gffHandler_, name, section);
  for (const auto& [path, value] : fields) {
    if (extendedForm_ && IsAddFieldKey(path)) {
      changes += adder.Add(value);
      if (!adder.Saveable()) return;
      continue;
    }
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
    if (!gffHandler_.SetFieldValue(path, resolved, numbers)) {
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

  placement_.SaveListFile(located, changes, [this] { return gffHandler_.SaveToBytes(); }, {"GFF file", "fields"});
}

} // namespace kestrun
