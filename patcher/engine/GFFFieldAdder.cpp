#include "patcher/engine/GFFFieldAdder.h"

#include "common/Text.h"
#include "patcher/engine/InstructionForm.h"
#include "patcher/instructions/InstructionKeys.h"
#include "patcher/log/LogLevel.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace kestrun {

namespace {

struct TFieldTypeName {
  std::string_view name;
  TGFFFieldType type;
};

// The names field sections give the types, as the lines show them.
constexpr TFieldTypeName kFieldTypeNames[] = {
    {"Byte", gftByte},
    {"Char", gftChar},
    {"Word", gftWord},
    {"Short", gftShort},
    {"DWORD", gftDword},
    {"Int", gftInt},
    {"DWORD64", gftDword64},
    {"Int64", gftInt64},
    {"Float", gftFloat},
    {"Double", gftDouble},
    {"ExoString", gftCExoString},
    {"ResRef", gftCResRef},
    {"ExoLocString", gftCExoLocString},
    {"Void", gftVoid},
    {"Struct", gftStruct},
    {"List", gftList},
    {"Orientation", gftOrientation},
    {"Position", gftPosition},
};

std::string NameOfType(TGFFFieldType type) {
  for (const TFieldTypeName& known : kFieldTypeNames) {
    if (known.type == type) return std::string(known.name);
  }
  return std::to_string(type);
}

// A field section as written; values are not resolved yet.
struct TFieldSection {
  std::string fieldType;
  std::optional<std::string> path; // absent: the enclosing section's struct or list
  std::string label;
  std::string value;
  std::string typeId;
  std::string strRef;
  std::vector<std::pair<std::string, std::string>> languages; // "lang" + N keys and their texts
  std::vector<std::string> nested;                            // sections named by "AddField" keys
};

TFieldSection ReadFieldSection(const common::IniFile& instructions, const std::string& section) {
  TFieldSection read;
  for (const common::IniFile::KeyValue& entry : instructions.Entries(section)) {
    const std::string& key = entry.key;
    if (common::EqualsIgnoreCase(key, kFieldTypeKey)) {
      read.fieldType = entry.value;
    } else if (common::EqualsIgnoreCase(key, kPathKey)) {
      read.path = entry.value;
    } else if (common::EqualsIgnoreCase(key, kLabelKey)) {
      read.label = entry.value;
    } else if (common::EqualsIgnoreCase(key, kValueKey)) {
      read.value = entry.value;
    } else if (common::EqualsIgnoreCase(key, kTypeIdKey)) {
      read.typeId = entry.value;
    } else if (common::EqualsIgnoreCase(key, kStrRefKey)) {
      read.strRef = entry.value;
    } else if (IsAddFieldKey(key)) {
      read.nested.push_back(entry.value);
    } else if (IsLanguageKey(key)) {
      read.languages.emplace_back(key, entry.value);
    }
  }
  return read;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

} // namespace

std::optional<TGFFFieldType> FieldTypeNamed(std::string_view name) {
  for (const TFieldTypeName& known : kFieldTypeNames) {
    if (common::EqualsIgnoreCase(known.name, name)) return known.type;
  }
  return std::nullopt;
}

std::vector<std::string> FieldTypeNames() {
  std::vector<std::string> names;
  for (const TFieldTypeName& known : kFieldTypeNames) names.emplace_back(known.name);
  return names;
}

bool HoldsFields(TGFFFieldType type) { return type == gftStruct || type == gftList; }

TGFFFieldAdder::TGFFFieldAdder(TModifierHost& host, TGFFFileHandler& gff, std::string fileName, std::string fileSection)
    : host_(host), gff_(gff), fileName_(std::move(fileName)), fileSection_(std::move(fileSection)) {}

int32_t TGFFFieldAdder::Add(const std::string& section) {
  const int32_t before = changes_;
  // The sections whose nested keys are being worked, outermost first: the chain a nested section
  // must not name again. An explicit stack, so no nesting depth can exhaust the call stack.
  std::vector<TOpenSection> open;
  AddOne(section, nullptr, open);
  while (!open.empty() && saveable_) {
    TOpenSection& top = open.back();
    if (top.next < top.nested.size()) {
      const std::string nested = top.nested[top.next++];
      const std::string enclosing = top.path;
      AddOne(nested, &enclosing, open);
    } else {
      Close(top);
      open.pop_back();
    }
  }
  return changes_ - before;
}

void TGFFFieldAdder::AddOne(const std::string& section, const std::string* enclosingPath,
                            std::vector<TOpenSection>& open) {
  const common::IniFile& instructions = host_.Instructions();
  if (!instructions.SectionExists(section)) return Skip(section, "the section is missing");
  if (OnChain(section, open)) return Skip(section, "the section is nested in itself (" + Chain(section, open) + ")");
  const TFieldSection read = ReadFieldSection(instructions, section);
  const std::optional<TGFFFieldType> type = FieldTypeNamed(read.fieldType);
  if (!type) return Skip(section, "unknown field type " + Quoted(read.fieldType));

  TGFFNewField field{.ParentPath = read.path.value_or(enclosingPath ? *enclosingPath : std::string()),
                     .Label = read.label,
                     .Type = *type};
  for (const auto& [key, text] : read.languages) {
    const std::optional<uint32_t> language =
        common::DigitsToUInt32(std::string_view(key).substr(kLanguageKeyPrefix.size()));
    if (!language) return Skip(section, Quoted(key) + " names no language id");
    field.Texts.push_back(TGFFLocText{*language, text});
  }
  if (*type == gftStruct) {
    field.Value = read.typeId.empty() ? "0" : host_.ResolveValue(read.typeId);
  } else if (*type == gftCExoLocString) {
    field.Value = read.strRef.empty() ? "-1" : host_.ResolveValue(read.strRef);
  } else if (*type != gftList) {
    field.Value = host_.ResolveValue(read.value);
  }

  const TGFFAddResult result = gff_.AddField(field);
  if (!result.Done()) return Skip(section, result.Message);
  const std::string typeName = NameOfType(*type);
  if (result.Outcome == gaoExistingSet) {
    host_.WriteLog("Field " + Quoted(result.Path) + " (" + typeName + ") already exists in " + fileName_ +
                       (*type == gftList ? "." : ", its value was set."),
                   llDebug);
    if (*type != gftList) ++changes_;
  } else if (field.Label.empty()) {
    host_.WriteLog("Added struct " + Quoted(result.Path) + " (struct id " + field.Value + ") to list " +
                       Quoted(field.ParentPath) + " in " + fileName_ + ".",
                   llDebug);
    ++changes_;
  } else {
    const std::string parent = field.ParentPath.empty() ? "the root struct" : Quoted(field.ParentPath);
    host_.WriteLog("Added field " + Quoted(field.Label) + " (" + typeName + ") to " + parent + " in " + fileName_ + ".",
                   llDebug);
    ++changes_;
  }

  if (HoldsFields(*type)) {
    open.push_back(TOpenSection{section, result.Path, result.Outcome == gaoAdded && *type == gftStruct, read.nested});
    return;
  }
  for (const std::string& nested : read.nested) {
    Skip(nested, "section [" + section + "] adds a " + typeName + " field, which holds no fields");
  }
}

// A struct that all its nested sections failed to fill cannot be saved: it is taken back.
void TGFFFieldAdder::Close(const TOpenSection& open) {
  if (!open.newStruct) return;
  const TGFF_Struct* added = gff_.FindStruct(open.path);
  if (added == nullptr || added->FieldCount > 0) return;
  if (gff_.RemoveEmptyAddedStruct(open.path)) {
    --changes_;
    host_.WriteLog("Struct " + Quoted(open.path) + " added by section [" + open.section + "] got no field in " +
                       fileName_ + " and was left out.",
                   llWarning);
    return;
  }
  // A nested section that named another parent added a field after the struct.
  saveable_ = false;
  host_.WriteLog("Struct " + Quoted(open.path) + " added by section [" + open.section + "] got no field in " +
                     fileName_ + " and cannot be left out. Skipping file...",
                 llError);
}

void TGFFFieldAdder::Skip(const std::string& section, const std::string& why) {
  host_.WriteLog("Unable to add the field of section [" + section + "] to " + fileName_ + ": " + why + ", skipping...",
                 llWarning);
}

bool TGFFFieldAdder::OnChain(const std::string& section, const std::vector<TOpenSection>& open) const {
  return common::EqualsIgnoreCase(section, fileSection_) ||
         std::any_of(open.begin(), open.end(),
                     [&](const TOpenSection& o) { return common::EqualsIgnoreCase(section, o.section); });
}

std::string TGFFFieldAdder::Chain(const std::string& section, const std::vector<TOpenSection>& open) const {
  std::string chain = "[" + fileSection_ + "]";
  for (const TOpenSection& o : open) chain += " > [" + o.section + "]";
  return chain + " > [" + section + "]";
}

} // namespace kestrun
