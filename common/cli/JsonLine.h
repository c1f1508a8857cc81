#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// A JSON string literal of `text`, quotes included: quote, backslash and every control character
// escaped, everything else as UTF-8. Text that is not UTF-8 is read as Windows-1252, as the logs show
// game data, so the result is always valid UTF-8.
std::string JsonString(std::string_view text);

// One JSON object on one line, its members in the order they are added. For machine-readable logs:
// a reader takes one line at a time.
class TJsonObject {
public:
  TJsonObject& AddText(std::string_view name, std::string_view text);
  TJsonObject& AddNumber(std::string_view name, int64_t number);
  // "{...}", without a line end.
  std::string Line() const;

private:
  void Name(std::string_view name);
  std::string members_;
};

} // namespace common
