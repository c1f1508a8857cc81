#pragma once

// An install run under ptrace, killed just before a chosen file-changing system call.

#include "tests/support/ChildProcess.h"

#include <filesystem>

namespace crashtest {

struct TracedRun {
  bool traceable = true; // false: the system does not let the test trace its child
  int changingCalls = 0; // file-changing system calls entered
  bool killed = false;
  testsupport::ChildEnd end;
};

// Runs an install under ptrace, killing it as it enters its `killAt`-th file-changing system call
// (never when `killAt` is 0): the call has not happened, every earlier one has.
TracedRun RunTraced(const std::filesystem::path& root, int killAt, const std::filesystem::path& output);

} // namespace crashtest
