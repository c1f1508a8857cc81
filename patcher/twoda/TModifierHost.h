#pragma once

#include "common/IniFile.h"
#include "patcher/twoda/U2DAEdit.h"

#include <cstdint>
#include <string>

namespace kestrun {

// The levels of a progress-log line. A caller passes one of these numbers to WriteLog; any other
// number is neither shown nor counted.
enum TLogLevel : uint32_t { llDebug = 1, llError = 2, llWarning = 4, llInstall = 8, llStatus = 16 };

// What a 2DA modifier may ask of the engine that runs it. The modifiers live below the engine, so
// they reach it only through this interface; the engine (TKestrun) implements it.
class TModifierHost {
public:
  virtual ~TModifierHost() = default;

  // Appends a line to the progress log, filtered by the run's "LogLevel"; errors and warnings are
  // counted for the run's summary whether or not they are shown.
  virtual void WriteLog(const std::string& text, uint32_t level) = 0;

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
  // common::EConvertError. The reference stays valid as long as the host.
  virtual std::string& MemorySlotForKey(const std::string& key) = 0;

  // The run's instruction file.
  virtual const common::IniFile& Instructions() const = 0;
  // The name of the file the current work item is about, used in the modifiers' messages.
  virtual const std::string& CurrentFile() const = 0;
  // The one 2DA table handler; the modifiers change the table it holds.
  virtual T2DAHandler& TwoDAHandler() = 0;
};

} // namespace kestrun
