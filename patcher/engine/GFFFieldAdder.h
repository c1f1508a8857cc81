#pragma once

#include "common/IniFile.h"
#include "patcher/engine/RunLog.h"
#include "patcher/formats/UGFFHandler.h"
#include "patcher/instructions/FieldSections.h"
#include "patcher/twoda/ModifierHost.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestrun {

// Adds to the GFF file a handler holds the fields that field sections of the instruction file
// describe ("FieldType", "Path", "Label", "Value", "TypeId", "StrRef", "lang" + N, nested "AddField"
// keys), with a log line for each field added or set and a warning naming the section for each one
// that cannot be added (that field and what nests in it are skipped, the others still added).
class TGFFFieldAdder : private TFieldVisitor {
public:
  // The sections are read from `instructions`, their values resolved by `values`, the lines written
  // to `log`. `fileName` names the file in the lines; `fileSection` is the file's own section, which
  // no field section may name again.
  TGFFFieldAdder(TValueTokens& values, TRunLog& log, const common::IniFile& instructions, TGFFFileHandler& gff,
                 std::string fileName, std::string fileSection);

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
  struct TOpenField {
    std::string section;
    std::string path;
    bool newStruct = false; // a struct added here, which must end with a field
  };

  void Missing(const TFieldLink& link) override;
  void Loop(const TFieldLink& link, const std::string& chain) override;
  bool Enter(const TFieldLink& link, const TFieldSection& field, const TFieldSection* enclosing) override;
  void Leave(const TFieldSection& field) override;
  bool GoOn() const override { return saveable_; }

  // The log line of a field added or set; false when it was refused (after a warning).
  bool Report(const TFieldSection& field, const TGFFNewField& added, const TGFFAddResult& result);
  void Skip(const std::string& section, const std::string& why);

  TValueTokens& values_;
  TRunLog& log_;
  const common::IniFile& instructions_;
  TGFFFileHandler& gff_;
  std::string fileName_;
  std::string fileSection_;
  std::vector<TOpenField> open_;
  int32_t changes_ = 0;
  bool saveable_ = true;
};

} // namespace kestrun
