/*
 * Reads field sections out of the instruction file and walks the tree their nested keys form. One
 * name table serves both directions between type and text, so reading and messages agree on the
 * names. ReadFieldSection sorts a section's keys into a TFieldSection; WalkFieldSections reads a
 * section when it reaches it and hands it to the visitor, which decides whether the nested keys
 * are followed. The walk's state is a stack of open sections and a set of their lower-case names,
 * which must grow and shrink together.
 */
#include "patcher/instructions/FieldSections.h"

#include "common/Text.h"
#include "patcher/instructions/InstructionKeys.h"

#include <algorithm>
#include <unordered_set>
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

// A section the walk has entered, with the links its nested keys make and how far they are worked.
struct TOpenSection {
  TFieldSection field;
  std::vector<TFieldLink> links;
  size_t next = 0;
};

std::string Chain(const std::string& fileSection, const std::vector<TOpenSection>& open, const std::string& section) {
  std::string chain = "[" + fileSection + "]";
  for (const TOpenSection& o : open) chain += " > [" + o.field.name + "]";
  return chain + " > [" + section + "]";
}

std::vector<TFieldLink> LinksOf(const TFieldSection& field) {
  std::vector<TFieldLink> links;
  for (const common::IniFile::KeyValue& nested : field.nested) links.push_back({field.name, nested.key, nested.value});
  return links;
}

} // namespace

bool IsAddFieldKey(std::string_view key) { return common::StartsWithIgnoreCase(key, kAddFieldKeyPrefix); }

bool IsLanguageKey(std::string_view key) {
  return common::StartsWithIgnoreCase(key, kLanguageKeyPrefix) &&
         common::IsDigits(key.substr(kLanguageKeyPrefix.size()));
}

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

std::string FieldTypeName(TGFFFieldType type) {
  for (const TFieldTypeName& known : kFieldTypeNames) {
    if (known.type == type) return std::string(known.name);
  }
  // A type outside the table still gives a text, its number in decimal.
  return std::to_string(type);
}

bool HoldsFields(TGFFFieldType type) { return type == gftStruct || type == gftList; }

std::string_view TFieldSection::ValueKey(TGFFFieldType kind) {
  return kind == gftStruct ? kTypeIdKey : kind == gftCExoLocString ? kStrRefKey : kValueKey;
}

std::optional<std::string> TFieldSection::WrittenValue() const {
  // A list has no value text and an unknown type has no known key to take one from, so both give
  // nothing. An empty Value of another type is still returned, as an empty text.
  if (!type || type == gftList) return std::nullopt;
  if (type == gftStruct) return typeId.empty() ? "0" : typeId;
  if (type == gftCExoLocString) return strRef.empty() ? "-1" : strRef;
  return value;
}

TFieldSection ReadFieldSection(const common::IniFile& instructions, const std::string& section) {
  TFieldSection read;
  read.name = section;
  // A key that matches none of these names or patterns is dropped without notice, so a caller
  // cannot learn of it from the result.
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
      read.nested.push_back(entry);
    } else if (IsLanguageKey(key)) {
      read.languages.push_back(entry);
    }
  }
  // Resolved after the loop, because "FieldType" may stand anywhere in the section. An unknown
  // name leaves `type` empty while `fieldType` keeps the text for a message.
  read.type = FieldTypeNamed(read.fieldType);
  return read;
}

std::vector<TFieldLink> AddFieldLinksOf(const common::IniFile& instructions, const std::string& section) {
  std::vector<TFieldLink> links;
  for (const common::IniFile::KeyValue& entry : instructions.Entries(section)) {
    if (IsAddFieldKey(entry.key)) links.push_back({section, entry.key, entry.value});
  }
  return links;
}

void WalkFieldSections(const common::IniFile& instructions, const std::string& fileSection,
                       const std::vector<TFieldLink>& links, TFieldVisitor& visitor) {
  // The sections entered, outermost first: the chain a nested section must not name again. An
  // explicit stack, so no nesting depth can exhaust the call stack.
  std::vector<TOpenSection> open;
  // The same chain, the file's section included, lower case: a loop is found at any depth at once.
  std::unordered_set<std::string> onChain{common::ToLowerAscii(fileSection)};
  size_t next = 0; // in `links`, the file section's own
  // A stop here returns with sections still open, and Leave is not called for them.
  while (visitor.GoOn()) {
    // Both references are taken afresh in each round, since a push or pop on `open` may invalidate
    // them.
    const std::vector<TFieldLink>& pending = open.empty() ? links : open.back().links;
    size_t& at = open.empty() ? next : open.back().next;
    if (at == pending.size()) {
      if (open.empty()) return;
      // The field is moved out before its entry is popped, so Leave gets a live object. The
      // section is off the chain by then, so a later sibling key may enter it again.
      const TFieldSection done = std::move(open.back().field);
      open.pop_back();
      onChain.erase(common::ToLowerAscii(done.name));
      visitor.Leave(done);
      continue;
    }
    // Copied and counted as worked before the visitor is called, so a link that is missing, loops
    // or is declined is not met twice.
    const TFieldLink link = pending[at++];
    if (!instructions.SectionExists(link.section)) {
      visitor.Missing(link);
    } else if (onChain.count(common::ToLowerAscii(link.section)) > 0) {
      visitor.Loop(link, Chain(fileSection, open, link.section));
    } else {
      TFieldSection field = ReadFieldSection(instructions, link.section);
      // The pointer to the enclosing section holds only during this call: the push below may move
      // the stack's entries.
      if (visitor.Enter(link, field, open.empty() ? nullptr : &open.back().field)) {
        // The links and the lower-case name are taken before the field is moved into the stack,
        // which leaves `field` without them.
        std::vector<TFieldLink> nested = LinksOf(field);
        onChain.insert(common::ToLowerAscii(field.name));
        open.push_back({std::move(field), std::move(nested)});
      }
    }
  }
}

} // namespace kestrun
