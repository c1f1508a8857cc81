#include "tests/crash_safety/TracedRun.h"

#include "tests/crash_safety/CrashSafetyTest.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace crashtest {

namespace {

// The system calls a kill is most telling just before: those that create, write, sync, rename, delete or
// change the mode of a file. A file opened for writing counts too.
bool ChangesFiles(const __ptrace_syscall_info& call) {
  static const std::set<long> changing = {
      SYS_write,    SYS_pwrite64, SYS_writev,    SYS_ftruncate, SYS_fsync,   SYS_fdatasync,
      SYS_fchmod,   SYS_fchmodat, SYS_renameat2, SYS_unlinkat,  SYS_mkdirat,
#ifdef SYS_renameat
      SYS_renameat,
#endif
#ifdef SYS_rename
      SYS_rename,   SYS_unlink,   SYS_mkdir,     SYS_chmod,
#endif
  };
  const auto number = static_cast<long>(call.entry.nr);
  const auto opensForWriting = [](uint64_t flags) { return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0; };
  if (number == SYS_openat) return opensForWriting(call.entry.args[2]);
#ifdef SYS_open
  if (number == SYS_open) return opensForWriting(call.entry.args[1]);
#endif
  return changing.count(number) > 0;
}

// ASAN_OPTIONS without leak checking: the leak check at exit stops the threads with ptrace, which a
// traced process cannot do.
std::string AsanOptionsWithoutLeakCheck() {
  const char* set = std::getenv("ASAN_OPTIONS");
  return std::string("ASAN_OPTIONS=") + (set != nullptr && *set != '\0' ? std::string(set) + ":" : "") +
         "detect_leaks=0";
}

} // namespace

TracedRun RunTraced(const fs::path& root, int killAt, const fs::path& output) {
  testsupport::ChildOptions options;
  options.outputFile = output;
  options.traced = true;
  options.environment = {AsanOptionsWithoutLeakCheck()};
  const pid_t pid = testsupport::SpawnChild(KESTRUN_CLI_PATH, InstallArguments(root), options);
  TracedRun run;
  int raw = 0;
  if (::waitpid(pid, &raw, 0) != pid || !WIFSTOPPED(raw) ||
      ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0) {
    ::kill(pid, SIGKILL);
    run.traceable = false;
    run.end = testsupport::WaitChild(pid);
    return run;
  }
  int pending = 0;
  for (;;) {
    ::ptrace(PTRACE_SYSCALL, pid, nullptr, pending);
    if (::waitpid(pid, &raw, 0) != pid) break;
    if (WIFEXITED(raw) || WIFSIGNALED(raw)) {
      run.end.exited = WIFEXITED(raw);
      run.end.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      run.end.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
      return run;
    }
    const int stop = WSTOPSIG(raw);
    pending = 0;
    if (stop == (SIGTRAP | 0x80)) {
      __ptrace_syscall_info call{};
      ::ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof call, &call);
      if (call.op == PTRACE_SYSCALL_INFO_ENTRY && ChangesFiles(call) && ++run.changingCalls == killAt) {
        ::kill(pid, SIGKILL);
        run.killed = true;
        run.end = testsupport::WaitChild(pid);
        return run;
      }
    } else if (stop != SIGTRAP) { // the trap after exec is the tracer's own
      pending = stop;
    }
  }
  run.end = testsupport::WaitChild(pid);
  return run;
}

} // namespace crashtest
