/*
 * Stands in for the engine behind the 2DA modifiers, so a test can set up the public members, run
 * a modifier and then read back what it logged, stored and changed. Tokens are resolved against
 * StrRefs and Memory, and odd ones leave a line in Log and mostly fall back to a default value.
 * Reading a memory slot leaves Memory as it is, while asking for a slot to write can enlarge it.
 */
#pragma once

#include "common/IniFile.h"
#include "common/Text.h"
#include "patcher/twoda/ModifierHost.h"
#include "patcher/twoda/U2DAEdit.h"

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace twodatest {

// A host for the 2DA modifiers without an engine: the log is a list of lines ("debug: text",
// "error: text", ...), the StrRef tokens a map, the memory a list of slots, the instruction file
// parsed from a string. Token reading and storing follow the engine's rules.
class TFakeModifierHost : public kestrun::TModifierHost {
public:
  std::vector<std::string> Log;
  std::map<int32_t, int32_t> StrRefs; // token number -> StrRef
  std::vector<std::string> Memory;    // slot 1 first
  common::IniFile Ini;
  kestrun::T2DAHandler Table;
  std::string File = "test.2da";
  bool Extended = false;

  // Levels other than debug, error and warning share the prefix "other: ", so a test cannot tell
  // those apart.
  void WriteLog(const std::string& text, uint32_t level) override {
    const char* name = level == kestrun::llDebug     ? "debug: "
                       : level == kestrun::llError   ? "error: "
                       : level == kestrun::llWarning ? "warning: "
                                                     : "other: ";
    Log.push_back(name + text);
  }

  // The prefix has six characters, so the minimum of seven demands at least one digit after it:
  // "StrRef0" passes, a bare "StrRef" does not.
  bool IsStrRefToken(const std::string& value) const override {
    return value.size() >= 7 && common::StartsWithIgnoreCase(value, "strref") &&
           common::IsDigits(std::string_view(value).substr(6));
  }

  // Expects a value that IsStrRefToken accepts, since everything after the sixth character is read
  // as the number: "StrRef12" looks up key 12.
  int32_t LookupStrRefToken(const std::string& value) override {
    auto it = StrRefs.find(common::DigitsToInt32(std::string_view(value).substr(6)));
    if (it != StrRefs.end()) return it->second;
    WriteLog("Warning! Encountered StrRef token \"" + value +
                 "\" in modifier list that was not present in the TLKList! Value set to StrRef #0.",
             kestrun::llWarning);
    return 0;
  }

  // With two slots filled, "2DAMEMORY2" gives Memory[1], "2DAMEMORY0" gives the first slot
  // silently, and "2DAMEMORY9" gives the first slot with a warning.
  std::string SubstituteMemoryToken(const std::string& value) override {
    if (!common::StartsWith(value, "2DAMEMORY")) return value;
    const std::string rest = value.substr(9);
    // Must come first, because the fallback below reads Memory[0].
    if (Memory.empty()) {
      WriteLog("Invalid memory token " + value + " encountered, unable to insert a proper value in the 2da!",
               kestrun::llError);
      return value;
    }
    size_t slot = common::IsDigits(rest) ? static_cast<size_t>(common::DigitsToInt32(rest)) : 1;
    if (!common::IsDigits(rest) || slot > Memory.size()) {
      WriteLog("Invalid memory token " + value + " encountered, assuming first memory slot.", kestrun::llWarning);
      slot = 1;
    }
    const std::string& content = Memory[slot == 0 ? 0 : slot - 1];
    WriteLog("Found a " + value + " value, substituting with value \"" + content + "\" in memory...", kestrun::llDebug);
    return content;
  }

  // Grows Memory to reach the slot: on an empty list "2DAMEMORY3" makes three slots and returns
  // the last. A later call that grows the list again invalidates the reference.
  std::string& MemorySlotForKey(const std::string& key) override {
    if (!common::StartsWith(key, "2DAMEMORY")) throw std::invalid_argument(key);
    const std::string rest = key.substr(9);
    if (common::IsDigits(rest)) {
      const size_t number = static_cast<size_t>(common::DigitsToInt32(rest));
      if (Memory.size() < std::max<size_t>(number, 1)) Memory.resize(std::max<size_t>(number, 1));
      return Memory[number == 0 ? 0 : number - 1];
    }
    if (Memory.empty()) Memory.resize(1);
    WriteLog("Invalid memory token " + key + " encountered, using first memory slot instead.", kestrun::llWarning);
    return Memory[0];
  }

  const common::IniFile& Instructions() const override { return Ini; }
  const std::string& CurrentFile() const override { return File; }
  bool ExtendedForm() const override { return Extended; }
  // Read afresh on each call, so edits to Ini between calls take effect; the next call overwrites
  // the object returned earlier.
  const kestrun::TSettings& Settings() const override {
    settings_ = kestrun::ReadSettings(Ini);
    return settings_;
  }
  kestrun::T2DAHandler& TwoDAHandler() override { return Table; }

private:
  mutable kestrun::TSettings settings_; // what Ini says when last asked
};

inline std::string Debug(const std::string& text) { return "debug: " + text; }
inline std::string Error(const std::string& text) { return "error: " + text; }
inline std::string Warning(const std::string& text) { return "warning: " + text; }

} // namespace twodatest
