#include "patcher/formats/UStrTok.h"

namespace kestrun {

TStringTokenizer::TStringTokenizer(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {
  // Very short texts are taken whole so that a one- or two-character value is never split away.
  if (text.size() < 3) {
    tokens_.emplace_back(text);
    return;
  }
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(delimiter, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) tokens_.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

std::string TStringTokenizer::GetToken(int32_t i) const {
  if (i < 0 || i >= Count()) return {};
  return tokens_[static_cast<size_t>(i)];
}

} // namespace kestrun
