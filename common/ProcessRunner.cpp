#include "common/ProcessRunner.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace common {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// How long one wait for output lasts before the program's end, the time limit and `waiting` are
// looked at again.
constexpr milliseconds kWaitSlice{50};

std::string SystemReason(int error) { return std::strerror(error); }

// A descriptor moved above the three standard ones, so that setting up the child's standard
// descriptors cannot close it. Nothing when that fails.
int AboveStandardDescriptors(int fd) {
  if (fd > STDERR_FILENO) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  ::close(fd);
  return moved;
}

// The output pipe: [0] for reading here, [1] for the child's standard output and error.
bool OpenOutputPipe(int (&fds)[2], ProcessOutcome& outcome) {
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    outcome.failure = "Cannot create a pipe: " + SystemReason(errno);
    return false;
  }
  fds[0] = AboveStandardDescriptors(fds[0]);
  fds[1] = AboveStandardDescriptors(fds[1]);
  if (fds[0] < 0 || fds[1] < 0) {
    outcome.failure = "Cannot create a pipe: " + SystemReason(errno);
    if (fds[0] >= 0) ::close(fds[0]);
    if (fds[1] >= 0) ::close(fds[1]);
    return false;
  }
  return true;
}

// What one read of the pipe found.
enum class TRead { Data, Nothing, End };

// Keeps what the child wrote, up to the limit; the rest is read and dropped so the child never
// blocks on a full pipe.
TRead ReadSome(int fd, ProcessOutcome& outcome) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      const size_t room = kMaxCapturedOutput - std::min(kMaxCapturedOutput, outcome.output.size());
      const size_t kept = std::min(room, static_cast<size_t>(got));
      outcome.output.append(buffer, kept);
      if (kept < static_cast<size_t>(got)) outcome.outputCut = true;
      return TRead::Data;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return TRead::Nothing;
    return TRead::End;
  }
}

// Reads what is in the pipe now without waiting for more: a process that left the group (and so
// escaped the kill) may hold its end open for good.
void DrainWithoutWaiting(int fd, ProcessOutcome& outcome) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return;
  while (ReadSome(fd, outcome) == TRead::Data) {
  }
}

// True once the child has ended; it is not reaped yet, so its process id, and the id of its
// process group, cannot be taken by another process meanwhile.
bool HasEnded(pid_t pid) {
  siginfo_t info{};
  for (;;) {
    info.si_pid = 0;
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) return info.si_pid == pid;
    if (errno != EINTR) return true;
  }
}

int Reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

void SleepFor(milliseconds span) {
  timespec pause{static_cast<time_t>(span.count() / 1000), static_cast<long>((span.count() % 1000) * 1000000)};
  while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// Spawns the child: its own process group, default signal handling and an empty signal mask
// whatever this process uses, standard input from /dev/null, standard output and error into
// `outputFd`, the working folder `folder`, no other open descriptor. The error number, 0 on success.
int Spawn(pid_t& pid, const std::string& program, char* const* argv, int outputFd, const std::string& folder) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (int error = ::posix_spawn_file_actions_init(&actions); error != 0) return error;
  if (int error = ::posix_spawnattr_init(&attributes); error != 0) {
    ::posix_spawn_file_actions_destroy(&actions);
    return error;
  }
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  int error = ::posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
  if (error == 0) error = ::posix_spawn_file_actions_adddup2(&actions, outputFd, STDERR_FILENO);
  if (error == 0) error = ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (error == 0) error = ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  if (error == 0) error = ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  if (error == 0) {
    error =
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  if (error == 0) error = ::posix_spawnattr_setpgroup(&attributes, 0);
  if (error == 0) error = ::posix_spawnattr_setsigmask(&attributes, &none);
  if (error == 0) error = ::posix_spawnattr_setsigdefault(&attributes, &all);
  if (error == 0) {
    error = program.find('/') != std::string::npos
                ? ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ)
                : ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv, environ);
  }
  ::posix_spawnattr_destroy(&attributes);
  ::posix_spawn_file_actions_destroy(&actions);
  return error;
}

} // namespace

ProcessOutcome RunProcess(const std::vector<std::string>& arguments, const std::filesystem::path& workingFolder,
                          milliseconds timeLimit, const std::function<void()>& waiting) {
  ProcessOutcome outcome;
  if (arguments.empty() || arguments.front().empty()) {
    outcome.failure = "No program given";
    return outcome;
  }
  // The child starts in another folder: a relative path must keep meaning what it meant here.
  std::vector<std::string> words = arguments;
  if (words.front().find('/') != std::string::npos) words.front() = std::filesystem::absolute(words.front()).string();
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int fds[2] = {-1, -1};
  if (!OpenOutputPipe(fds, outcome)) return outcome;
  pid_t pid = -1;
  const int spawnError = Spawn(pid, words.front(), argv.data(), fds[1], workingFolder.string());
  ::close(fds[1]);
  if (spawnError != 0) {
    ::close(fds[0]);
    outcome.failure = SystemReason(spawnError);
    return outcome;
  }

  const steady_clock::time_point deadline = steady_clock::now() + timeLimit;
  bool pipeOpen = true;
  bool timedOut = false;
  while (!HasEnded(pid)) {
    const steady_clock::time_point now = steady_clock::now();
    if (now >= deadline) {
      timedOut = true;
      break;
    }
    if (waiting) waiting();
    const auto slice = std::min(kWaitSlice, std::chrono::ceil<milliseconds>(deadline - now));
    if (!pipeOpen) {
      SleepFor(slice);
      continue;
    }
    pollfd ready{fds[0], POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(slice.count())) > 0) pipeOpen = ReadSome(fds[0], outcome) != TRead::End;
  }
  // The whole group: at the time limit the program and what it started, after its end what it
  // left running. The program is not reaped yet, so the group's id is still its own.
  ::kill(-pid, SIGKILL);
  if (timedOut) ::kill(pid, SIGKILL);
  if (pipeOpen) DrainWithoutWaiting(fds[0], outcome);
  ::close(fds[0]);
  const int status = Reap(pid);
  if (timedOut) {
    outcome.end = ProcessOutcome::End::TimedOut;
  } else if (status >= 0 && WIFEXITED(status)) {
    outcome.end = ProcessOutcome::End::Exited;
    outcome.exitStatus = WEXITSTATUS(status);
  } else if (status >= 0 && WIFSIGNALED(status)) {
    outcome.end = ProcessOutcome::End::Signalled;
    outcome.signal = WTERMSIG(status);
  } else {
    outcome.end = ProcessOutcome::End::NotStarted;
    outcome.failure = "Cannot learn how the program ended: " + SystemReason(errno);
  }
  return outcome;
}

} // namespace common
