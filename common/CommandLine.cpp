/*
 * Splits a command line in one left-to-right pass, gathering characters into the current word
 * until a blank outside quotes ends it. Quoted and escaped parts append to that same word, so a'b
 * c'd yields the single word "ab cd".
 */
#include "common/CommandLine.h"

namespace common {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Inside double quotes a backslash only keeps these characters as written.
bool EscapableInDoubleQuotes(char c) { return c == '$' || c == '`' || c == '"' || c == '\\' || c == '\n'; }

} // namespace

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  // Kept apart from word.empty(), because '' starts a word that has no characters.
  bool inWord = false;
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (IsBlank(c)) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
      ++i;
      continue;
    }
    inWord = true;
    if (c == '\\') {
      if (i + 1 >= line.size()) throw ECommandLineError("The command line ends with a backslash");
      // A backslash before a line feed joins two lines, as in a shell.
      if (line[i + 1] != '\n') word += line[i + 1];
      i += 2;
    } else if (c == '\'') {
      // No escapes exist inside single quotes, so the next one closes the part, even after a
      // backslash.
      const size_t close = line.find('\'', i + 1);
      if (close == std::string_view::npos) throw ECommandLineError("The command line has an unclosed ' quote");
      word.append(line.substr(i + 1, close - i - 1));
      i = close + 1;
    } else if (c == '"') {
      ++i;
      while (i < line.size() && line[i] != '"') {
        // Before other characters the backslash itself is kept: "\$" gives $, but "\d" stays \d. A
        // backslash at the very end also falls through and is reported as an unclosed quote.
        if (line[i] == '\\' && i + 1 < line.size() && EscapableInDoubleQuotes(line[i + 1])) {
          if (line[i + 1] != '\n') word += line[i + 1];
          i += 2;
        } else {
          word += line[i++];
        }
      }
      if (i >= line.size()) throw ECommandLineError("The command line has an unclosed \" quote");
      ++i;
    } else {
      word += c;
      ++i;
    }
  }
  // The last word has no blank after it to store it.
  if (inWord) words.push_back(std::move(word));
  return words;
}

} // namespace common
