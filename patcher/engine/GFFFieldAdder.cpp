/*
 * Turns field sections of the instructions into fields of the GFF file the handler holds.
 * WalkFieldSections drives the work through callbacks: Enter resolves a section's value, has the
 * handler add the field and logs the outcome, and Leave closes a struct or list once its nested
 * sections are done. The stack open_ links the two and gives nested sections their parent's path.
 * A new struct left without fields is taken back or, where that fails, the whole file is marked as
 * not saveable.
 */
#include "patcher/engine/GFFFieldAdder.h"

#include "common/Text.h"
#include "patcher/instructions/InstructionKeys.h"
#include "patcher/log/LogLevel.h"

#include <optional>
#include <utility>

namespace kestrun {

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

} // namespace

TGFFFieldAdder::TGFFFieldAdder(TValueTokens& values, TRunLog& log, const common::IniFile& instructions,
                               TGFFFileHandler& gff, std::string fileName, std::string fileSection)
    : values_(values),
      log_(log),
      instructions_(instructions),
      gff_(gff),
      fileName_(std::move(fileName)),
      fileSection_(std::move(fileSection)) {}

int32_t TGFFFieldAdder::Add(const std::string& section) {
  const int32_t before = changes_;
  // A walk that raised or stopped early may have left entries here, and their paths would mislead
  // this one.
  open_.clear();
  WalkFieldSections(instructions_, fileSection_, {{fileSection_, "", section}}, *this);
  return changes_ - before;
}

void TGFFFieldAdder::Missing(const TFieldLink& link) { Skip(link.section, "the section is missing"); }

void TGFFFieldAdder::Loop(const TFieldLink& link, const std::string& chain) {
  Skip(link.section, "the section is nested in itself (" + chain + ")");
}

bool TGFFFieldAdder::Enter(const TFieldLink& link, const TFieldSection& field, const TFieldSection* enclosing) {
  const std::string& section = link.section;
  if (!field.type) {
    Skip(section, "unknown field type " + Quoted(field.fieldType));
    return false;
  }
  const TGFFFieldType type = *field.type;
  // A path written in the section wins. Otherwise the field goes into the enclosing struct or
  // list, whose path is on top of open_ because its own Enter pushed it. At the top level the path
  // stays empty, which means the root struct.
  TGFFNewField added{.ParentPath = field.path.value_or(enclosing != nullptr ? open_.back().path : std::string()),
                     .Label = field.label,
                     .Type = type};
  // The id is what follows the prefix, so "lang3" gives 3. One bad key refuses the whole field,
  // before AddField has changed anything.
  for (const auto& [key, text] : field.languages) {
    const std::optional<uint32_t> language =
        common::DigitsToUInt32(std::string_view(key).substr(kLanguageKeyPrefix.size()));
    if (!language) {
      Skip(section, Quoted(key) + " names no language id");
      return false;
    }
    added.Texts.push_back(TGFFLocText{*language, text});
  }
  if (const std::optional<std::string> value = field.WrittenValue()) added.Value = values_.ResolveValue(*value);

  const TGFFAddResult result = gff_.AddField(added);
  if (!Report(field, added, result)) return false;
  if (HoldsFields(type)) {
    // Only a struct added here must end with a field; a list, or a struct that was already there,
    // may stay empty.
    open_.push_back({section, result.Path, result.Outcome == gaoAdded && type == gftStruct});
    return true;
  }
  // Answering false keeps the walk out of the nested sections, so each one is named in a warning
  // here.
  for (const auto& nested : field.nested) {
    Skip(nested.value, "section [" + section + "] adds a " + FieldTypeName(type) + " field, which holds no fields");
  }
  return false;
}

bool TGFFFieldAdder::Report(const TFieldSection& field, const TGFFNewField& added, const TGFFAddResult& result) {
  if (!result.Done()) {
    Skip(field.name, result.Message);
    return false;
  }
  const std::string typeName = FieldTypeName(added.Type);
  if (result.Outcome == gaoExistingSet) {
    log_.WriteLog("Field " + Quoted(result.Path) + " (" + typeName + ") already exists in " + fileName_ +
                      (added.Type == gftList ? "." : ", its value was set."),
                  llDebug);
    // An existing list has no value to set, so finding it is not a change.
    if (added.Type != gftList) ++changes_;
  } else if (added.Label.empty()) {
    log_.WriteLog("Added struct " + Quoted(result.Path) + " (struct id " + added.Value + ") to list " +
                      Quoted(added.ParentPath) + " in " + fileName_ + ".",
                  llDebug);
    ++changes_;
  } else {
    const std::string parent = added.ParentPath.empty() ? "the root struct" : Quoted(added.ParentPath);
    log_.WriteLog("Added field " + Quoted(added.Label) + " (" + typeName + ") to " + parent + " in " + fileName_ + ".",
                  llDebug);
    ++changes_;
  }
  return true;
}

// A struct that all its nested sections failed to fill cannot be saved: it is taken back.
void TGFFFieldAdder::Leave(const TFieldSection&) {
  const TOpenField open = open_.back();
  open_.pop_back();
  if (!open.newStruct) return;
  // The file itself is asked, because a nested section with its own path may have put its field
  // elsewhere.
  const TGFF_Struct* added = gff_.FindStruct(open.path);
  if (added == nullptr || added->FieldCount > 0) return;
  if (gff_.RemoveEmptyAddedStruct(open.path)) {
    // Reverses the count Report made, so adding and taking back the struct comes to 0 changes.
    --changes_;
    log_.WriteLog("Struct " + Quoted(open.path) + " added by section [" + open.section + "] got no field in " +
                      fileName_ + " and was left out.",
                  llWarning);
    return;
  }
  // A nested section that named another parent added a field after the struct.
  saveable_ = false;
  log_.WriteLog("Struct " + Quoted(open.path) + " added by section [" + open.section + "] got no field in " +
                    fileName_ + " and cannot be left out. Skipping file...",
                llError);
}

void TGFFFieldAdder::Skip(const std::string& section, const std::string& why) {
  log_.WriteLog("Unable to add the field of section [" + section + "] to " + fileName_ + ": " + why + ", skipping...",
                llWarning);
}

} // namespace kestrun
