#pragma once

#include <cstdint>

namespace kestrun {

// The levels of a progress-log line, and the one severity type of whatever the patcher reports: a log
// line, a line of an undo (llInstall for what was done, llWarning, llError) and a finding of the
// instruction-file check (llWarning, llError). Each front end maps them to its own form (colours, JSON
// names, prefixes) at its edge. A caller passes one of these numbers to WriteLog; any other number is
// neither shown nor counted. Every patcher layer that reports to the log uses them: the 2DA modifiers
// through their host, the engine and its lists directly.
enum TLogLevel : uint32_t { llDebug = 1, llError = 2, llWarning = 4, llInstall = 8, llStatus = 16 };

} // namespace kestrun
