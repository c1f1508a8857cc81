#pragma once

#include "patcher/engine/RunLog.h"
#include "patcher/engine/UTokenMemory.h"
#include "patcher/twoda/ModifierHost.h"

#include <cstdint>
#include <string>

namespace kestrun {

// The run's tokens: the StrRef token table the TLK list fills and the 2DA memory the lists store
// into, read by the one rule of TValueTokens::ResolveValue. Its lines go to the run's log.
class TValueResolver final : public TValueTokens {
public:
  explicit TValueResolver(TRunLog& log) : log_(log) {}
  ~TValueResolver() override;
  TValueResolver(const TValueResolver&) = delete;
  TValueResolver& operator=(const TValueResolver&) = delete;

  bool IsStrRefToken(const std::string& value) const override;
  int32_t LookupStrRefToken(const std::string& value) override;
  std::string SubstituteMemoryToken(const std::string& value) override;
  std::string& MemorySlotForKey(const std::string& key) override;

  TStrRefList& StrRefTokens() noexcept { return strRefTokens_; }
  TMemory& Memory() noexcept { return memory_; }

private:
  TRunLog& log_;
  TStrRefList strRefTokens_;
  TMemory memory_;
};

} // namespace kestrun
