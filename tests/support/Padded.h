#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace testsupport {

// `bytes` cut or zero-padded to `size`: a fixed-size tag or name field as a file stores it.
inline std::string Padded(std::string_view bytes, size_t size) {
  std::string out(bytes.substr(0, size));
  out.resize(size, '\0');
  return out;
}

} // namespace testsupport
