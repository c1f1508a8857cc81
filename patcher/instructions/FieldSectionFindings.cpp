/*
 * Checks the sections of an instruction file that describe fields to add, and records a warning
 * for each one that would not be added or holds a key that is not read. Walk hands this object to
 * WalkFieldSections as the visitor, so Missing, Loop, Enter and Leave supply the findings and the
 * bookkeeping. Enter splits the work in two: Section, with Value, looks at what a section says by
 * itself, while Place looks at where one particular link puts it. Two sets of lower-cased section
 * names, checked_ and done_, keep shared sections from being examined or descended into
 * repeatedly.
 */
#include "patcher/instructions/FieldSectionFindings.h"

#include "common/Text.h"
#include "patcher/instructions/InstructionKeys.h"
#include "patcher/instructions/MemoryTokens.h"

#include <optional>
#include <utility>

namespace kestrun {

using namespace findings;

namespace {

// What receives a field, as far as the instruction file tells.
enum class TParent { Struct, List, Unknown };

// The parent a field section's field goes to: its own "Path" when it has one (empty: the root),
// else the field of the enclosing section, or the root struct when `enclosing` is none.
TParent ParentOf(const TFieldSection& field, const TFieldSection* enclosing) {
  // A non-empty path gives Unknown, since what it leads to is not looked up here; Place then
  // reports nothing about the parent.
  if (field.path) return field.path->empty() ? TParent::Struct : TParent::Unknown;
  if (enclosing == nullptr) return TParent::Struct;
  if (enclosing->type == gftList) return TParent::List;
  // An enclosing section without a valid type equals neither constant and also ends as Unknown.
  return enclosing->type == gftStruct ? TParent::Struct : TParent::Unknown;
}

} // namespace

void TFieldSectionFindings::Walk(const std::string& fileSection) {
  // Only done_ starts afresh; checked_ is kept, so a section reached again from another file
  // section does not repeat its own findings.
  done_.clear();
  WalkFieldSections(ini_, fileSection, AddFieldLinksOf(ini_, fileSection), *this);
}

void TFieldSectionFindings::Add(std::string_view section, std::string_view key, std::string message,
                                TFindingCode code) {
  found_.push_back({llWarning, std::string(section), std::string(key), std::move(message), code});
}

// Filed under the section and key that hold the link, because the section it names does not exist.
void TFieldSectionFindings::Missing(const TFieldLink& link) {
  Add(link.by, link.key, MissingSection(link.section, ": no field is added"), TFindingCode::MissingSection);
}

void TFieldSectionFindings::Loop(const TFieldLink& link, const std::string& chain) {
  Add(link.by, link.key,
      "the section " + Bracketed(link.section) + " nests itself (" + chain + "): the field is not added",
      TFindingCode::NestsItself);
}

bool TFieldSectionFindings::Enter(const TFieldLink& link, const TFieldSection& field, const TFieldSection* enclosing) {
  // Placement is judged for every link, even to a section already checked: the same unlabelled
  // struct fits in a list but not in a struct.
  if (checked_.insert(Lower(link.section)).second) Section(field);
  Place(field, enclosing);
  if (done_.count(Lower(link.section)) > 0) return false;
  // A section without a valid type is still descended into, so problems in its nested sections are
  // reported too.
  return !field.type || HoldsFields(*field.type);
}

// Marked on leaving rather than on entering, so a section still being walked does not count as
// done.
void TFieldSectionFindings::Leave(const TFieldSection& field) { done_.insert(Lower(field.name)); }

// What the kind of parent alone rules out: a field without a label in a struct, and anything but a
// struct without a label in a list.
void TFieldSectionFindings::Place(const TFieldSection& field, const TFieldSection* enclosing) {
  if (!field.type) return;
  const TParent parent = ParentOf(field, enclosing);
  if (parent == TParent::Struct && field.label.empty()) {
    Add(field.name, WrittenKey(ini_, field.name, kLabelKey),
        "a field added to a struct needs a label (only a struct added to a list has none): the field is not added",
        TFindingCode::MisplacedField);
  } else if (parent == TParent::List && (*field.type != gftStruct || !field.label.empty())) {
    // The finding points at the key to change: an unlabelled non-struct gets the type key,
    // anything labelled gets the label key.
    Add(field.name, WrittenKey(ini_, field.name, field.label.empty() ? kFieldTypeKey : kLabelKey),
        "a list takes only structs without a label: the field is not added", TFindingCode::MisplacedField);
  }
}

void TFieldSectionFindings::Section(const TFieldSection& field) {
  const std::string& section = field.name;
  std::vector<std::string> known = Names(kFieldSectionKeys);
  known.emplace_back(kAddFieldKeyPrefix);
  std::vector<TGFFLocText> texts;
  for (const std::string& key : UniqueKeys(ini_, section)) {
    if (IsAddFieldKey(key) || EqualsAnyIgnoreCase(key, kFieldSectionKeys)) continue;
    if (!IsLanguageKey(key)) {
      Add(section, key, "no run reads this key" + Suggestion(key, known), TFindingCode::UnknownKey);
    } else if (const std::optional<uint32_t> language = common::DigitsToUInt32(key.substr(kLanguageKeyPrefix.size()))) {
      texts.push_back({*language, ini_.ReadString(section, key)});
    } else {
      Add(section, key, "names no language id: the field is not added", TFindingCode::NoLanguage);
    }
  }
  if (!field.type) {
    Add(section, WrittenKey(ini_, section, kFieldTypeKey),
        (field.fieldType.empty() ? "no field type" : Quoted(field.fieldType) + " is no field type") +
            std::string(": the field is not added") + Suggestion(field.fieldType, FieldTypeNames()),
        TFindingCode::NoFieldType);
    // Value and HoldsFields below need a type to dereference.
    return;
  }
  Value(field, std::move(texts));
  if (!HoldsFields(*field.type) && !field.nested.empty()) {
    Add(section, field.nested.front().key,
        "a field of type " + field.fieldType + " holds no fields: the sections it names are not added",
        TFindingCode::HoldsNoFields);
  }
}

void TFieldSectionFindings::Value(const TFieldSection& field, std::vector<TGFFLocText> texts) {
  const std::string& section = field.name;
  // The label is tested without the value, and the value below without the label, so each problem
  // is reported under its own key.
  if (const std::optional<std::string> problem = NewFieldProblem({.Label = field.label, .Type = gftList})) {
    Add(section, WrittenKey(ini_, section, kLabelKey), *problem + ": the field is not added",
        TFindingCode::FieldNotAdded);
  }
  const std::optional<std::string> value = field.WrittenValue();
  // A token is not the final value, so it is not checked against the type.
  if (!value || IsToken(*value)) return;
  if (const std::optional<std::string> problem =
          NewFieldProblem({.Type = *field.type, .Value = *value, .Texts = std::move(texts)})) {
    Add(section, WrittenKey(ini_, section, TFieldSection::ValueKey(*field.type)), *problem + ": the field is not added",
        TFindingCode::FieldNotAdded);
  }
}

} // namespace kestrun
