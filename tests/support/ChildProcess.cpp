/*
 * Starts a program with fork and execve and reports how it ended. SpawnChild prepares arguments,
 * environment and limits in the parent; the child then redirects its streams and applies its
 * options before exec. WaitChild turns the raw wait status into a ChildEnd and must follow each
 * SpawnChild, as RunChild does. A child that fails during its own setup exits with 126 or 127, so
 * the parent learns of it from the status and not from an exception.
 */
#include "tests/support/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

pid_t SpawnChild(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const ChildOptions& options) {
  // Everything the child needs is prepared before fork: between fork and exec only
  // async-signal-safe calls are made.
  const std::string programText = program.string();
  // The pointers refer to the characters of programText and args, which must stay unchanged until
  // exec.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(programText.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const std::string output = options.outputFile.empty() ? std::string("/dev/null") : options.outputFile.string();
  struct rlimit limit {};
  if (options.fileSizeLimit) limit.rlim_cur = limit.rlim_max = *options.fileSizeLimit;
  std::vector<std::string> environment = options.environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string text = *variable;
    // The name keeps its equals sign, so setting PATH=/x replaces PATH=/bin but leaves
    // PATH_EXTRA=1 alone.
    const std::string name = text.substr(0, text.find('=') + 1);
    bool replaced = false;
    for (const std::string& set : options.environment) replaced = replaced || set.rfind(name, 0) == 0;
    if (!replaced) environment.push_back(text);
  }
  // Pointers are taken only once the list is complete, since a later push_back could move the
  // strings.
  std::vector<char*> envp;
  for (const std::string& variable : environment) envp.push_back(const_cast<char*>(variable.c_str()));
  envp.push_back(nullptr);

  int closedPipe[2] = {-1, -1};
  if (options.closedOutputPipe) {
    // O_CLOEXEC closes the original descriptors at exec; the copy that dup2 makes on standard
    // output does not carry the flag and stays open.
    if (::pipe2(closedPipe, O_CLOEXEC) != 0) {
      throw std::runtime_error(std::string("pipe failed: ") + std::strerror(errno));
    }
    ::close(closedPipe[0]);
  }

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error(std::string("fork failed: ") + std::strerror(errno));
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int stdoutFd = options.closedOutputPipe ? closedPipe[1] : out;
    if (in < 0 || out < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::dup2(stdoutFd, STDOUT_FILENO) < 0 ||
        ::dup2(out, STDERR_FILENO) < 0) {
      ::_exit(127);
    }
    if (options.closedOutputPipe) ::signal(SIGPIPE, SIG_DFL);
    if (options.fileSizeLimit) {
      // An ignored SIGXFSZ is kept across exec, so the write itself reports the failure.
      ::signal(SIGXFSZ, SIG_IGN);
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
    }
    if (options.traced && (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0 || ::raise(SIGSTOP) != 0)) ::_exit(126);
    ::execve(programText.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  // The child has its own copy of the writing end, so the parent drops this one.
  if (options.closedOutputPipe) ::close(closedPipe[1]);
  return pid;
}

ChildEnd WaitChild(pid_t pid) {
  int raw = 0;
  // A signal handled while waiting interrupts the call, which is then simply repeated.
  while (::waitpid(pid, &raw, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error(std::string("waitpid failed: ") + std::strerror(errno));
  }
  ChildEnd end;
  if (WIFEXITED(raw)) {
    end.exited = true;
    end.status = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    end.signal = WTERMSIG(raw);
  }
  return end;
}

ChildEnd RunChild(const std::filesystem::path& program, const std::vector<std::string>& args,
                  const ChildOptions& options) {
  return WaitChild(SpawnChild(program, args, options));
}

} // namespace testsupport
