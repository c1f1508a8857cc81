#pragma once

#include "common/Errors.h"

#include <string>
#include <string_view>
#include <vector>

namespace common {

// A command line that cannot be split into words: an unclosed quote or a backslash at its end.
class ECommandLineError : public ERunTimeError {
public:
  using ERunTimeError::ERunTimeError;
};

// The words of a command line, split as a POSIX shell splits a simple command, and nothing more:
// blanks (space, tab, line feed) separate words; '...' keeps every character as written; "..."
// keeps every character but a backslash before $ ` " \ or a line feed; a backslash outside quotes
// keeps the next character as written; parts written next to each other form one word ('' is an
// empty word). Nothing is expanded or redirected: $, ~, *, |, ;, > and the like are plain
// characters of a word. Raises ECommandLineError for an unclosed quote or a trailing backslash.
std::vector<std::string> SplitCommandLine(std::string_view line);

} // namespace common
