/*
 * Scans text once from left to right for links. Where a prefix matches, the candidate grows over
 * link characters, loses closing punctuation, and is kept only if an ASCII letter or digit remains
 * after the prefix. The scan then resumes behind it, so ranges stay ordered and separate.
 */
#include "common/LinkDetection.h"

#include "common/Text.h"

#include <algorithm>

namespace common {

namespace {

constexpr std::string_view kPrefixes[] = {"http://", "https://", "www.", "mailto:"};
constexpr std::string_view kTrailingPunctuation = ".,;:!?'";

bool IsAsciiAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A prefix right after one of these is part of a longer word or address ("x.www.y", "a@www.b").
bool GluesToPrefix(unsigned char c) {
  // Bytes from 0x80 up belong to a non-ASCII UTF-8 character, so "éwww.a" gives no link.
  return IsAsciiAlnum(c) || c >= 0x80 || c == '.' || c == '@' || c == '-' || c == '_' || c == '/';
}

bool IsLinkChar(unsigned char c) { return c > 0x20 && c < 0x7F && c != '<' && c != '>' && c != '"'; }

size_t PrefixLengthAt(std::string_view text, size_t pos) {
  if (pos > 0 && GluesToPrefix(static_cast<unsigned char>(text[pos - 1]))) return 0;
  for (std::string_view prefix : kPrefixes) {
    if (StartsWithIgnoreCase(text.substr(pos), prefix)) return prefix.size();
  }
  return 0;
}

// Closing punctuation at the end of a link usually belongs to the sentence around it; a bracket
// closes part of the link only when the link opened it.
std::string_view TrimTrailing(std::string_view link) {
  for (;;) {
    if (link.empty()) return link;
    const char last = link.back();
    const bool unmatchedParen =
        last == ')' && std::count(link.begin(), link.end(), '(') < std::count(link.begin(), link.end(), ')');
    const bool unmatchedBracket =
        last == ']' && std::count(link.begin(), link.end(), '[') < std::count(link.begin(), link.end(), ']');
    if (kTrailingPunctuation.find(last) == std::string_view::npos && !unmatchedParen && !unmatchedBracket) {
      return link;
    }
    link.remove_suffix(1);
  }
}

} // namespace

std::vector<LinkRange> FindLinks(std::string_view text) {
  std::vector<LinkRange> links;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t prefixLength = PrefixLengthAt(text, pos);
    if (prefixLength == 0) {
      ++pos;
      continue;
    }
    size_t end = pos;
    while (end < text.size() && IsLinkChar(static_cast<unsigned char>(text[end]))) ++end;
    const std::string_view link = TrimTrailing(text.substr(pos, end - pos));
    const std::string_view rest = link.size() > prefixLength ? link.substr(prefixLength) : std::string_view{};
    if (!std::any_of(rest.begin(), rest.end(), [](char c) { return IsAsciiAlnum(static_cast<unsigned char>(c)); })) {
      pos += prefixLength;
      continue;
    }
    const bool needsScheme = StartsWithIgnoreCase(link, "www.");
    links.push_back(LinkRange{pos, link.size(), (needsScheme ? "http://" : "") + std::string(link)});
    pos += link.size();
  }
  return links;
}

} // namespace common
