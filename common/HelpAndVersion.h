#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// "--help" (or "-h") and "--version" of a window program, answered before any window is made so that
// both work without a display. When the first argument is one of them, prints `help` or "NAME VERSION"
// on `out` and returns true; otherwise prints nothing and returns false.
bool AnswerHelpOrVersion(const std::vector<std::string>& arguments, std::string_view name, std::string_view help,
                         std::ostream& out);

// The version of both programs, major.minor.revision.
std::string ProgramVersion();

} // namespace common
