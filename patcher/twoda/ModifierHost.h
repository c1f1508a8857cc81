#pragma once

#include "common/IniFile.h"
#include "patcher/instructions/Settings.h"
#include "patcher/log/LogLevel.h"
#include "patcher/twoda/U2DAEdit.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrun {

// A value of an instruction file part-way through TValueTokens::BeginResolve: `text` is final
// unless `memoryStepDue`, which holds only for a value as written that was neither blank nor a
// StrRef token.
struct TPartlyResolvedValue {
  std::string text;
  bool memoryStepDue = false;
};

// The token operations a value of the instruction file may need, and the one rule that resolves a
// value with them. The run's value resolver implements them; the 2DA modifiers reach them through
// TModifierHost.
class TValueTokens {
public:
  virtual ~TValueTokens() = default;

  // True when the whole value is a StrRef token: "strref" in any letter case followed by digits.
  virtual bool IsStrRefToken(const std::string& value) const = 0;
  // The talk-table number the token stands for; 0 with a warning line when the token is unknown.
  // Raises common::EConvertError when the token's number does not fit 32 bits.
  virtual int32_t LookupStrRefToken(const std::string& value) = 0;
  // The value with a whole-value 2DAMEMORY token replaced by its slot's content (with the log lines
  // of an invalid or missing slot); any other value is returned unchanged.
  virtual std::string SubstituteMemoryToken(const std::string& value) = 0;
  // The slot a storing key "2DAMEMORY" + n writes: memory grows to n slots (slot 1 for n = 0); a
  // key whose rest is not digits logs the invalid-token warning and gives slot 1. The key must begin
  // with exactly "2DAMEMORY" (std::invalid_argument otherwise); a number beyond 32 bits raises
  // common::EConvertError. The reference stays valid as long as the memory.
  virtual std::string& MemorySlotForKey(const std::string& key) = 0;

  // The one rule by which every list and modifier resolves a value as written in the instruction
  // file: a blank value stands for `blank`, a StrRef token for its decimal StrRef, a 2DAMEMORY token
  // for its slot's content, anything else for itself. The forms exclude one another, so a value is
  // resolved at most once: the blank stand-in, a StrRef's number and a slot's content are never
  // taken for a token again, and neither is a result the caller computes in the value's place.
  // (A value that names a row or a column, such as "RowLabel" or "ColumnLabel", knows no StrRef
  // token and no blank stand-in: it goes through SubstituteMemoryToken alone.)
  std::string ResolveValue(const std::string& value, std::string_view blank = {});
  // The same rule in two steps, for a caller that looks up where the value goes in between, so that
  // the log tells first of an unknown StrRef token, then of a missing target, then of the slot read:
  // BeginResolve settles the blank and StrRef forms, FinishResolve reads a 2DAMEMORY token. A caller
  // that drops the value after BeginResolve, or stores a computed result instead, does not finish,
  // and no slot is read for it.
  TPartlyResolvedValue BeginResolve(const std::string& value, std::string_view blank = {});
  std::string FinishResolve(const TPartlyResolvedValue& value);
};

// What a 2DA modifier may ask of the run that works it: the log, the tokens, the file at hand, the
// instruction file and the table. The modifiers live below the engine, so they reach it only
// through this interface; the engine implements it over its run context.
class TModifierHost : public TValueTokens {
public:
  // Appends a line to the progress log, filtered by the run's "LogLevel"; errors and warnings are
  // counted for the run's summary whether or not they are shown.
  virtual void WriteLog(const std::string& text, uint32_t level) = 0;

  // The run's instruction file.
  virtual const common::IniFile& Instructions() const = 0;
  // The name of the file the current work item is about, used in the modifiers' messages.
  virtual const std::string& CurrentFile() const = 0;
  // True when the instruction file is in the extended form of published mods, where an
  // "ExclusiveColumn" key counts wherever it stands in its section.
  virtual bool ExtendedForm() const = 0;
  // The instruction file's [Settings], read once.
  virtual const TSettings& Settings() const = 0;
  // The one 2DA table handler; the modifiers change the table it holds.
  virtual T2DAHandler& TwoDAHandler() = 0;
};

inline TPartlyResolvedValue TValueTokens::BeginResolve(const std::string& value, std::string_view blank) {
  if (value.empty()) return {std::string(blank), false};
  if (IsStrRefToken(value)) return {std::to_string(LookupStrRefToken(value)), false};
  return {value, true};
}

inline std::string TValueTokens::FinishResolve(const TPartlyResolvedValue& value) {
  return value.memoryStepDue ? SubstituteMemoryToken(value.text) : value.text;
}

inline std::string TValueTokens::ResolveValue(const std::string& value, std::string_view blank) {
  return FinishResolve(BeginResolve(value, blank));
}

} // namespace kestrun
