/*
 * Turns token texts into what the run has stored for them: a StrRef token into a number of the
 * token table, a memory key into the text of its slot. A token that finds nothing is logged and
 * gets a stand-by result: 0, the first slot, or its own text while the memory is empty. Storing
 * goes through MemorySlotForKey, which lengthens the memory as needed.
 */
#include "patcher/engine/ValueResolver.h"

#include "common/Text.h"
#include "patcher/instructions/MemoryTokens.h"
#include "patcher/log/LogLevel.h"

#include <optional>
#include <stdexcept>
#include <string_view>

namespace kestrun {

TValueResolver::~TValueResolver() {
  memory_.Clear();
  strRefTokens_.Clear();
}

bool TValueResolver::IsStrRefToken(const std::string& value) const { return IsStrRefTokenText(value); }

int32_t TValueResolver::LookupStrRefToken(const std::string& value) {
  if (IsStrRefToken(value) && strRefTokens_.Count() > 0) {
    // The number starts after six characters, so "StrRef12" looks up token 12.
    if (std::optional<int32_t> strRef = strRefTokens_.Find(common::DigitsToInt32(std::string_view(value).substr(6)))) {
      return *strRef;
    }
  }
  log_.WriteLog("Warning! Encountered StrRef token \"" + value +
                    "\" in modifier list that was not present in the TLKList! Value set to StrRef #0.",
                llWarning);
  return 0;
}

std::string TValueResolver::SubstituteMemoryToken(const std::string& value) {
  if (!IsMemoryKey(value)) return value;
  const std::optional<int32_t> named = MemorySlotOf(value); // a number beyond 32 bits ends the run
  if (memory_.Count() == 0) {
    log_.WriteLog("Invalid memory token " + value + " encountered, unable to insert a proper value in the 2da!",
                  llError);
    return value;
  }
  int32_t slot = named.value_or(1);
  // With 3 slots stored, a key naming slot 5 reads slot 1, as does a key that yields no number.
  if (!named || slot > memory_.Count()) {
    log_.WriteLog("Invalid memory token " + value + " encountered, assuming first memory slot.", llWarning);
    slot = 1;
  }
  const std::string content = memory_.Get(slot);
  log_.WriteLog("Found a " + value + " value, substituting with value \"" + content + "\" in memory...", llDebug);
  return content;
}

std::string& TValueResolver::MemorySlotForKey(const std::string& key) {
  if (!IsMemoryKey(key)) throw std::invalid_argument("not a 2DAMEMORY key: " + key);
  if (const std::optional<int32_t> slot = MemorySlotOf(key)) {
    // Growing comes first because Slot throws for a number above the count.
    memory_.GrowTo(*slot);
    return memory_.Slot(*slot);
  }
  memory_.GrowTo(1);
  log_.WriteLog("Invalid memory token " + key + " encountered, using first memory slot instead.", llWarning);
  return memory_.Slot(1);
}

} // namespace kestrun
