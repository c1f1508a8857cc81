#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace common {

// How a program run by RunProcess ended.
struct ProcessOutcome {
  enum class End {
    Exited,     // it ended by itself: `exitStatus` holds its exit status
    Signalled,  // a signal ended it: `signal`
    TimedOut,   // it was still running at the time limit and was killed
    NotStarted, // it could not be started: `failure` says why
  };
  End end = End::NotStarted;
  int exitStatus = -1;
  int signal = 0;
  // What it wrote to standard output and standard error, interleaved as written, at most
  // kMaxCapturedOutput bytes of it; `outputCut` when it wrote more.
  std::string output;
  bool outputCut = false;
  std::string failure;

  bool Succeeded() const noexcept { return end == End::Exited && exitStatus == 0; }
};

// The most of a program's output that RunProcess keeps.
inline constexpr size_t kMaxCapturedOutput = 64 * 1024;

// Runs `arguments[0]` with `arguments` as its argument list, directly, never through a shell: no
// word of it is split, expanded or interpreted again. A program name without "/" is looked up in
// PATH; a path is taken from this process's working folder. The program runs in `workingFolder`,
// reads nothing (standard input is /dev/null), inherits no other open file, and its output is
// captured. When it is still running after `timeLimit`, it is killed with every process it started
// in its process group. Whatever it left running in that group when it ended is stopped too, so
// nothing it started outlives it. `waiting` (if set) is called every few tens of milliseconds while
// the program runs, so that a window can keep painting. Never raises for the program's own failure:
// that is the outcome.
ProcessOutcome RunProcess(const std::vector<std::string>& arguments, const std::filesystem::path& workingFolder,
                          std::chrono::milliseconds timeLimit, const std::function<void()>& waiting = {});

} // namespace common
