#pragma once

#include "common/IniFile.h"
#include "patcher/instructions/InstructionFindings.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kestrun {

// A finding of `check`: those of the instruction file alone (TInstructions::Findings) and those the
// lists, the tokens and the data folder give.
using TCheckFinding = TInstructionFinding;

// Reads an instruction file and its data folder the way a run would, without a game, and tells what
// a run would treat otherwise than the file suggests: sections no list uses and keys no run reads
// (with the nearest name a run knows), keys whose place changes their meaning, values that end in
// what looks like a comment, files named but missing from the data folder (letter case ignored),
// sections named but missing, tokens used but never set or set but never used, repeated keys and
// sections, field sections that nest themselves, values a field or a number cannot hold, and what
// keeps a run from starting or ends it. The levels follow the lines a run would write; a token used
// but never set and a repeated key whose values differ are errors, because the run would go on with
// a value the author did not mean. Findings come in the order of the sections and keys they are
// about. The findings of the file alone are the model's (Parse); the rest come from the lists, the
// tokens and the data folder. Reads the data folder's tables (for their columns) and script sources
// (for their tokens); changes nothing, and raises nothing whatever the files hold.
std::vector<TCheckFinding> CheckInstructions(const common::IniFile& instructions,
                                             const std::filesystem::path& dataFolder);

} // namespace kestrun
