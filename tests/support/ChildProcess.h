#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace testsupport {

// How a test starts a program of the build as its own process.
struct ChildOptions {
  // Standard output and standard error go to this file (created or truncated); empty: /dev/null.
  std::filesystem::path outputFile;
  // A limit on the size of every file the child writes. A write beyond it fails with EFBIG instead of
  // ending the process, the way a full disk makes writes fail.
  std::optional<uint64_t> fileSizeLimit;
  // Variables set in the child's environment ("NAME=VALUE"), replacing the inherited ones of that name.
  std::vector<std::string> environment;
  // Standard output is a pipe whose reading end is closed, as when the reader of a pipeline has
  // stopped reading (`| head`); standard error still goes to `outputFile`. The child starts with
  // the default action of SIGPIPE (ending the process), whatever this process does with it.
  bool closedOutputPipe = false;
  // The child asks to be traced by this process (ptrace) and stops itself before it starts the
  // program; the caller then sets its tracing options and lets it go on.
  bool traced = false;
};

// How a child process ended.
struct ChildEnd {
  bool exited = false; // ended by exit(): `status` holds the exit status
  int status = -1;
  int signal = 0; // ended by this signal
};

// Starts `program` with `args` (without the program name); standard input is /dev/null. Raises
// std::runtime_error when the process cannot be started.
pid_t SpawnChild(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const ChildOptions& options = {});
// Waits for the child to end.
ChildEnd WaitChild(pid_t pid);
// SpawnChild, then WaitChild.
ChildEnd RunChild(const std::filesystem::path& program, const std::vector<std::string>& args,
                  const ChildOptions& options = {});

} // namespace testsupport
