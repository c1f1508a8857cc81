/*
 * Finds the "#...#" tokens in a script's source and builds the argument list for the external
 * script compiler. Both work on text alone and leave reading files and running the compiler to the
 * caller.
 */
#include "patcher/engine/ScriptCompiler.h"

#include "common/Text.h"
#include "patcher/instructions/MemoryTokens.h"

namespace kestrun {

namespace {

constexpr std::string_view kStrRefToken = "StrRef";

// The length of the token name that starts at `from` and is closed by a "#", or 0.
size_t TokenNameLength(std::string_view source, size_t from) {
  // `from` may equal the source's length, when the "#" is its last character; the rest is then
  // empty and the result 0.
  const std::string_view rest = source.substr(from);
  size_t prefix = 0;
  if (common::StartsWith(rest, kMemoryKeyPrefix)) prefix = kMemoryKeyPrefix.size();
  if (common::StartsWithIgnoreCase(rest, kStrRefToken)) prefix = kStrRefToken.size();
  if (prefix == 0) return 0;
  size_t end = prefix;
  while (end < rest.size() && rest[end] >= '0' && rest[end] <= '9') ++end;
  // At least one digit is required: "StrRef12#" gives 8, "StrRef#" gives 0.
  if (end == prefix || end >= rest.size() || rest[end] != '#') return 0;
  return end;
}

// One pass from left to right: inserted paths are not searched again, so a "{out}" within `in`
// stays as it is.
std::string WithPlaceholders(const std::string& word, const std::string& in, const std::string& out) {
  std::string result;
  size_t i = 0;
  while (i < word.size()) {
    const std::string_view rest = std::string_view(word).substr(i);
    if (common::StartsWith(rest, "{in}")) {
      result += in;
      i += 4;
    } else if (common::StartsWith(rest, "{out}")) {
      result += out;
      i += 5;
    } else {
      result += word[i++];
    }
  }
  return result;
}

} // namespace

std::vector<TScriptToken> FindScriptTokens(std::string_view source) {
  std::vector<TScriptToken> tokens;
  size_t i = 0;
  while (i < source.size()) {
    const size_t hash = source.find('#', i);
    if (hash == std::string_view::npos) break;
    const size_t nameLength = TokenNameLength(source, hash + 1);
    if (nameLength == 0) {
      // Only the "#" is passed over, as the next one may open a token: "#x#StrRef1#" yields offset
      // 2, length 9.
      i = hash + 1;
      continue;
    }
    tokens.push_back({hash, nameLength + 2, std::string(source.substr(hash + 1, nameLength))});
    i = hash + nameLength + 2;
  }
  return tokens;
}

std::vector<std::string> CompilerArguments(const std::vector<std::string>& words, const std::string& in,
                                           const std::string& out) {
  // A lone word is taken as the program, without placeholder replacement; with more words, the
  // paths appear only where placeholders ask for them.
  if (words.size() == 1) return {words.front(), in, out};
  std::vector<std::string> arguments;
  for (const std::string& word : words) arguments.push_back(WithPlaceholders(word, in, out));
  return arguments;
}

} // namespace kestrun
