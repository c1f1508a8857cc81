#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrun {

// Splits a text at a one-character delimiter, at once on construction. A text of fewer than three
// characters is the only token, unchanged (even when empty or holding the delimiter); a longer text
// gives its non-empty pieces between delimiters, in order.
class TStringTokenizer {
public:
  TStringTokenizer(std::string_view text, char delimiter);

  // Number of tokens; 0 for a longer text made only of delimiters.
  int32_t Count() const noexcept { return static_cast<int32_t>(tokens_.size()); }
  // Token i, or an empty text when i is negative or not below Count().
  std::string GetToken(int32_t i) const;

  const std::string& Text() const noexcept { return text_; }
  char Delimiter() const noexcept { return delimiter_; }

private:
  std::vector<std::string> tokens_;
  std::string text_;
  char delimiter_;
};

} // namespace kestrun
