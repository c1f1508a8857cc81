#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// A link found in a text: `length` bytes from `start`, and the address it opens.
struct LinkRange {
  size_t start = 0;
  size_t length = 0;
  std::string target;
  friend bool operator==(const LinkRange&, const LinkRange&) = default;
};

// Finds links in UTF-8 text, in order and without overlap: words that begin (in any letter case)
// with "http://", "https://", "www." or "mailto:" and are not glued to a preceding letter, digit
// or address character. A link runs to the first blank, control character, non-ASCII character or
// one of < > " ; closing punctuation at its end (. , ; : ! ? ' and unmatched ) or ]) is left out.
// A "www." link opens with "http://" in front.
std::vector<LinkRange> FindLinks(std::string_view text);

} // namespace common
