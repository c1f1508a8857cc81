#pragma once

#include "common/IniFile.h"
#include "patcher/log/LogLevel.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kestrun {

// One thing a run would do otherwise than the instruction file suggests, or could not do at all.
struct TCheckFinding {
  TLogLevel Level = llWarning; // llWarning or llError
  std::string Section;         // the section it is about, spelled as written; empty for the file as a whole
  std::string Key;             // the key of that section, spelled as written; empty for the section as a whole
  std::string Message;

  bool operator==(const TCheckFinding&) const = default;
};

// Reads an instruction file and its data folder the way a run would, without a game, and tells what
// a run would treat otherwise than the file suggests: sections no list uses and keys no run reads
// (with the nearest name a run knows), keys whose place changes their meaning, values that end in
// what looks like a comment, files named but missing from the data folder (letter case ignored),
// sections named but missing, tokens used but never set or set but never used, repeated keys and
// sections, field sections that nest themselves, values a field or a number cannot hold, and what
// keeps a run from starting or ends it. The levels follow the lines a run would write; a token used
// but never set and a repeated key whose values differ are errors, because the run would go on with
// a value the author did not mean. Findings come in the order of the sections and keys they are
// about. Reads the data folder's tables (for their columns) and script sources (for their tokens);
// changes nothing, and raises nothing whatever the files hold.
std::vector<TCheckFinding> CheckInstructions(const common::IniFile& instructions,
                                             const std::filesystem::path& dataFolder);

} // namespace kestrun
