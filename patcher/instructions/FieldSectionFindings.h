#pragma once

#include "common/IniFile.h"
#include "patcher/instructions/FieldSections.h"
#include "patcher/instructions/InstructionFindings.h"

#include <set>
#include <string>
#include <vector>

namespace kestrun {

// What the file alone tells of the field sections the GFF files' sections add (extended form), in
// the order of the one walk (WalkFieldSections): a missing or self-nesting section; for each section
// the first time it is met its keys, its type, its label and its value; its place each time.
class TFieldSectionFindings : private TFieldVisitor {
public:
  TFieldSectionFindings(const common::IniFile& instructions, std::vector<TInstructionFinding>& found)
      : ini_(instructions), found_(found) {}

  // The walk from the GFF file's section `fileSection`; a section checked from another file's walk
  // is not checked again, only placed.
  void Walk(const std::string& fileSection);

private:
  void Missing(const TFieldLink& link) override;
  void Loop(const TFieldLink& link, const std::string& chain) override;
  bool Enter(const TFieldLink& link, const TFieldSection& field, const TFieldSection* enclosing) override;
  void Leave(const TFieldSection& field) override;

  void Add(std::string_view section, std::string_view key, std::string message, TFindingCode code);
  void Place(const TFieldSection& field, const TFieldSection* enclosing);
  void Section(const TFieldSection& field);
  void Value(const TFieldSection& field, std::vector<TGFFLocText> texts);

  const common::IniFile& ini_;
  std::vector<TInstructionFinding>& found_;
  std::set<std::string> checked_; // sections checked, lower case
  std::set<std::string> done_;    // of this file's walk, lower case
};

} // namespace kestrun
