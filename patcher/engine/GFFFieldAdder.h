#pragma once

#include "patcher/formats/UGFFHandler.h"
#include "patcher/twoda/ModifierHost.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrun {

// The type a field section's "FieldType" names ("Byte" ... "Position", any letter case), or nothing.
std::optional<TGFFFieldType> FieldTypeNamed(std::string_view name);
// The names "FieldType" takes, as the lines show them.
std::vector<std::string> FieldTypeNames();
// Struct and List fields hold fields (nested "AddField" keys); the others hold values.
bool HoldsFields(TGFFFieldType type);

// Adds to the GFF file a handler holds the fields that field sections of the instruction file
// describe ("FieldType", "Path", "Label", "Value", "TypeId", "StrRef", "lang" + N, nested "AddField"
// keys), with a log line for each field added or set and a warning naming the section for each one
// that cannot be added (that field and what nests in it are skipped, the others still added).
class TGFFFieldAdder {
public:
  // `fileName` names the file in the lines; `fileSection` is the file's own section, which no
  // field section may name again.
  TGFFFieldAdder(TModifierHost& host, TGFFFileHandler& gff, std::string fileName, std::string fileSection);

  // Adds the field section `section` describes and what nests in it, in key order, without
  // recursion whatever the nesting. Answers the changes made: each field or list element added,
  // each existing field whose value was set. Raises what the handler's AddField and the token
  // lookups raise.
  int32_t Add(const std::string& section);
  // False once a struct added here stayed empty and could not be taken back (after an error line):
  // the file cannot be saved, and nothing more is added.
  bool Saveable() const noexcept { return saveable_; }

private:
  // A struct or list added (or found) by a section whose nested keys are being worked.
  struct TOpenSection {
    std::string section;
    std::string path;
    bool newStruct = false; // a struct added here, which must end with a field
    std::vector<std::string> nested;
    size_t next = 0;
  };

  void AddOne(const std::string& section, const std::string* enclosingPath, std::vector<TOpenSection>& open);
  void Close(const TOpenSection& open);
  void Skip(const std::string& section, const std::string& why);
  bool OnChain(const std::string& section, const std::vector<TOpenSection>& open) const;
  std::string Chain(const std::string& section, const std::vector<TOpenSection>& open) const;

  TModifierHost& host_;
  TGFFFileHandler& gff_;
  std::string fileName_;
  std::string fileSection_;
  int32_t changes_ = 0;
  bool saveable_ = true;
};

} // namespace kestrun
