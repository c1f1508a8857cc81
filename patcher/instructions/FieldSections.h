#pragma once

#include "common/IniFile.h"
#include "patcher/formats/UGFFHandler.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrun {

// The field sections of a GFF file's section (extended form): what one says, and the one walk over
// the sections its "AddField" keys name, for the run, the checker and the form's reader alike.

// True for a key of a GFF file section or field section that adds a field ("AddField" followed by
// anything, any letter case) rather than naming a field path.
bool IsAddFieldKey(std::string_view key);
// True for a field section's key that gives the text of one language: "lang" (any letter case)
// followed by digits.
bool IsLanguageKey(std::string_view key);

// The type a field section's "FieldType" names ("Byte" ... "Position", any letter case), or nothing.
std::optional<TGFFFieldType> FieldTypeNamed(std::string_view name);
// The names "FieldType" takes, as the lines show them.
std::vector<std::string> FieldTypeNames();
// The name of `type` as the lines show it ("Byte", "ExoLocString").
std::string FieldTypeName(TGFFFieldType type);
// Struct and List fields hold fields (nested "AddField" keys); the others hold values.
bool HoldsFields(TGFFFieldType type);

// A field section as written; tokens in its values are not resolved.
struct TFieldSection {
  std::string name;      // as the "AddField" key named it
  std::string fieldType; // "FieldType" as written
  std::optional<TGFFFieldType> type;
  std::optional<std::string> path; // absent: the enclosing section's struct or list (the root at the top)
  std::string label;
  std::string value;                                // "Value"
  std::string typeId;                               // "TypeId"
  std::string strRef;                               // "StrRef"
  std::vector<common::IniFile::KeyValue> languages; // "lang" + N keys and their texts
  std::vector<common::IniFile::KeyValue> nested;    // "AddField" keys and the sections they name

  // The key that gives the value of a field of `kind`: "TypeId" for a struct, "StrRef" for a
  // localised string, "Value" for the others.
  static std::string_view ValueKey(TGFFFieldType kind);
  // The value text the field takes, before tokens: a struct's TypeId ("0" when empty), a localised
  // string's StrRef ("-1" when empty), the Value of the others; nothing for a list or an unknown type.
  std::optional<std::string> WrittenValue() const;
};

// Reads the field section `section` of `instructions` (empty when it is missing).
TFieldSection ReadFieldSection(const common::IniFile& instructions, const std::string& section);

// A section an "AddField" key names, as the walk meets it.
struct TFieldLink {
  std::string by;      // the section whose key names it
  std::string key;     // that key, as written
  std::string section; // the section it names
};

// What the walk tells as it meets each link; the walk follows a found section's nested keys only when
// Enter says so, and calls Leave when they are done.
class TFieldVisitor {
public:
  virtual ~TFieldVisitor() = default;
  // The named section does not exist.
  virtual void Missing(const TFieldLink& link) = 0;
  // The named section is on its own chain of enclosing sections; `chain` shows that chain, the file's
  // section first and the named one last ("[a] > [b] > [a]").
  virtual void Loop(const TFieldLink& link, const std::string& chain) = 0;
  // The named section, read. `enclosing` is the section whose nested keys are being worked, nothing
  // at the file section's level. True to work `field.nested` next.
  virtual bool Enter(const TFieldLink& link, const TFieldSection& field, const TFieldSection* enclosing) = 0;
  // The nested keys of a section Enter took are done.
  virtual void Leave(const TFieldSection& field) = 0;
  // False stops the walk before its next link.
  virtual bool GoOn() const { return true; }
};

// Walks, depth first in key order and without recursion whatever the nesting, the sections that
// `links` name (keys of the file section `fileSection`) and the sections their nested "AddField" keys
// name. A section named again on its own chain is a loop and is not entered.
void WalkFieldSections(const common::IniFile& instructions, const std::string& fileSection,
                       const std::vector<TFieldLink>& links, TFieldVisitor& visitor);
// The links of the "AddField" keys of `section`, in key order.
std::vector<TFieldLink> AddFieldLinksOf(const common::IniFile& instructions, const std::string& section);

} // namespace kestrun
