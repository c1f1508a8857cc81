/*
 * Gives the targets a shared view of their input bytes and one way to report a broken property, as
 * an exception that starts with the target's name.
 */
#pragma once

#include "fuzz/targets/FuzzTargets.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace testsupport {
class GffBuilder;
}

namespace fuzz {

inline std::string_view AsBytes(const uint8_t* data, size_t size) {
  // An empty input never touches the pointer, so it may be null.
  return size == 0 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(data), size);
}

[[noreturn]] inline void Fail(std::string_view target, const std::string& what) {
  throw FuzzFailure(std::string(target) + ": " + what);
}

inline void Check(bool holds, std::string_view target, const std::string& what) {
  if (!holds) Fail(target, what);
}

// Adds the content of SetFieldBaseFile() to a new builder's root.
void FillSetFieldBase(testsupport::GffBuilder& builder);

} // namespace fuzz
