/*
 * Words the messages for failed number conversions, quoting the offending text unchanged.
 */
#include "common/Errors.h"

namespace common {

std::string InvalidIntegerMessage(const std::string& text) { return "'" + text + "' is not a valid integer value"; }

std::string InvalidFloatMessage(const std::string& text) {
  return "'" + text + "' is not a valid floating point value";
}

} // namespace common
