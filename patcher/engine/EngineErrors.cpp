#include "patcher/engine/EngineErrors.h"

namespace kestrun {

std::optional<std::string> EngineFailureTag(const std::exception& failure) {
  // Each handler's class names its own tag; any other failure has none.
  const auto* coded = dynamic_cast<const common::ECodedError*>(&failure);
  return coded != nullptr ? coded->LogTag() : std::nullopt;
}

} // namespace kestrun
