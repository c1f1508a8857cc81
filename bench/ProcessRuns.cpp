/*
 * Runs programs through a small helper process, and times whole installs against reading the same
 * files and writing them with a sync. StartProcessStarter has to be called once before RunProcess;
 * it leaves the two pipe ends in file-level variables. A request goes down one pipe and its answer
 * comes back on the other, so runs take place one at a time. InstallFolders builds on this:
 * CheckInstall makes sure the install ends with status 0, MeasureInstall times it, and
 * ReportProcess prints the ratio and the peak memory.
 */
#include "bench/ProcessRuns.h"

#include "common/FileHelpers.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace benchfig {

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
// What a run may hold besides its files: the program, its libraries, the instruction file and the log.
constexpr uint64_t kFixedBytes = uint64_t{32} << 20;

void WriteAndSync(const fs::path& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path.string());
  for (std::string_view rest = bytes; !rest.empty();) {
    const ssize_t written = ::write(fd, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) throw std::runtime_error("cannot write " + path.string());
    rest.remove_prefix(static_cast<size_t>(written));
  }
  ::fsync(fd);
  ::close(fd);
}

} // namespace

namespace {

// Runs `argv` with its output discarded and waits for it; its status and peak resident size.
std::pair<int, uint64_t> SpawnAndWait(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // The first argument is used as a path, without a search in PATH. The environment is the
  // starter's own, copied at the fork, so variables the main process sets later do not reach the
  // program.
  const int failed = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // A status of -1 with a peak of 0 means the program did not start. One ended by a signal also
  // gives -1, but with the memory it used.
  if (failed != 0) return {-1, 0};
  int status = 0;
  struct rusage usage {};
  // wait4 reports the usage of this one child, where getrusage would give the largest over all
  // children so far.
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return {-1, 0};
  }
  // ru_maxrss is in KiB.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, static_cast<uint64_t>(usage.ru_maxrss) * 1024u};
}

bool ReadFully(int fd, void* data, size_t size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t got = ::read(fd, bytes, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

void WriteFully(int fd, const void* data, size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t put = ::write(fd, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) throw std::runtime_error("the process starter is gone");
    bytes += put;
    size -= static_cast<size_t>(put);
  }
}

int requests = -1;
int answers = -1;

// The starter's loop: a request is the arguments joined by NULs, led by their length; the answer is
// the status and the peak resident size.
[[noreturn]] void ServeStarts(int in, int out) {
  // The loop ends when the main process exits and its end of the pipe closes, so no stop request
  // is needed.
  for (uint64_t size = 0; ReadFully(in, &size, sizeof size);) {
    std::string joined(size, '\0');
    if (!ReadFully(in, joined.data(), size)) break;
    std::vector<std::string> argv;
    // Each argument is followed by a NUL, the last one too, so `find` always succeeds and empty
    // arguments survive.
    for (size_t start = 0; start < joined.size();) {
      const size_t end = joined.find('\0', start);
      argv.push_back(joined.substr(start, end - start));
      start = end + 1;
    }
    const auto [status, peak] = SpawnAndWait(argv);
    const int64_t answer[2] = {status, static_cast<int64_t>(peak)};
    WriteFully(out, answer, sizeof answer);
  }
  ::_exit(0);
}

} // namespace

// On Linux the peak resident size reported for a program can include that of the process that
// spawned it. Call this early, while the process is still small, so that the forked starter is
// small too.
void StartProcessStarter() {
  int toStarter[2];
  int fromStarter[2];
  if (::pipe(toStarter) != 0 || ::pipe(fromStarter) != 0) throw std::runtime_error("cannot make pipes");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("cannot start the process starter");
  if (pid == 0) {
    ::close(toStarter[1]);
    ::close(fromStarter[0]);
    ServeStarts(toStarter[0], fromStarter[1]);
  }
  ::close(toStarter[0]);
  ::close(fromStarter[1]);
  requests = toStarter[1];
  answers = fromStarter[0];
}

int RunProcess(const std::vector<std::string>& argv, uint64_t& peakBytes) {
  if (requests < 0) throw std::runtime_error("the process starter was not started");
  std::string joined;
  for (const std::string& arg : argv) joined += arg + '\0';
  const uint64_t size = joined.size();
  WriteFully(requests, &size, sizeof size);
  WriteFully(requests, joined.data(), joined.size());
  int64_t answer[2] = {};
  if (!ReadFully(answers, answer, sizeof answer)) throw std::runtime_error("the process starter is gone");
  if (answer[0] < 0 && answer[1] == 0) throw std::runtime_error("cannot run " + argv[0]);
  // Raised, never lowered, so a caller that passes the same variable for several runs gets the
  // largest peak.
  peakBytes = std::max(peakBytes, static_cast<uint64_t>(answer[1]));
  return static_cast<int>(answer[0]);
}

namespace {

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

template <typename Body>
double TimedMs(Body body) {
  const auto start = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

void ReportProcess(const std::string& name, const ProcessFigure& run, double floorMs, double maxRatio,
                   uint64_t largestEditedBytes, const std::string& note) {
  Report(name, run.medianMs, floorMs, maxRatio, note);
  // A largest file of 2 MiB gives a bound of 2 x 2 + 32 = 36 MiB.
  const uint64_t bound = 2 * largestEditedBytes + kFixedBytes;
  std::printf("%s: peak resident %.1f MiB, bound %.1f MiB (2 x %.1f MiB largest edited file + %.0f MiB): %s\n",
              name.c_str(), static_cast<double>(run.peakBytes) / kMiB, static_cast<double>(bound) / kMiB,
              static_cast<double>(largestEditedBytes) / kMiB, static_cast<double>(kFixedBytes) / kMiB,
              run.peakBytes <= bound ? "met" : "MISSED");
  std::fflush(stdout);
}

// `argv_` is built from `prog` and `game`, and they from `root_`, so the class must declare each
// after those it reads. The caller fills `pristine`; `game` first appears in FreshGame.
InstallFolders::InstallFolders(const std::string& name, const std::string& cliPath)
    : root_(name),
      prog(root_.Path() / "prog"),
      pristine(root_.Path() / "pristine"),
      game(root_.Path() / "game"),
      copies(root_.Path() / "copies"),
      argv_{cliPath,       "install", "--program-folder", prog.string(), "--game-folder",
            game.string(), "--yes",   "--color",          "never"} {
  fs::create_directories(prog / "kestrundata");
  fs::create_directories(copies);
}

void InstallFolders::FreshGame() const {
  fs::remove_all(game);
  fs::remove_all(prog / "backup");
  fs::copy(pristine, game, fs::copy_options::recursive);
  ::sync(); // a player's game files lie on disk, not waiting in memory to be written
}

void InstallFolders::CheckInstall(const std::string& what) const {
  FreshGame();
  uint64_t ignored = 0;
  if (const int status = RunProcess(argv_, ignored); status != 0) {
    // The failed run may have left the game half patched. It is repeated from a fresh copy, this
    // time outside the starter, which discards the output.
    FreshGame();
    std::string command;
    for (const std::string& arg : argv_) command += "'" + arg + "' ";
    std::system(command.c_str()); // shows why
    throw std::runtime_error("the " + what + " ended with status " + std::to_string(status));
  }
}

ProcessAgainstFloor InstallFolders::MeasureInstall(const std::vector<fs::path>& touched) const {
  constexpr int kRounds = 5;
  ProcessAgainstFloor figure;
  std::vector<double> runs;
  std::vector<double> floors;
  // The install and the floor take turns, so a change in the machine's load weighs on both. Round
  // -1 stays out of the medians, but its peak memory counts.
  for (int round = -1; round < kRounds; ++round) {
    FreshGame();
    const double run = TimedMs([&] { RunProcess(argv_, figure.run.peakBytes); });
    // The install has changed the game's files, and the floor has to read them as they were
    // before.
    FreshGame();
    // Every round writes new files, as a copy into a fresh place does, not over the last round's.
    fs::remove_all(copies);
    fs::create_directories(copies);
    const double floor = TimedMs([&] {
      int n = 0;
      for (const fs::path& file : touched) WriteAndSync(copies / std::to_string(n++), common::ReadWholeFile(file));
    });
    if (round < 0) continue; // neither side pays for first touches of memory and files
    runs.push_back(run);
    floors.push_back(floor);
  }
  figure.run.medianMs = Median(runs);
  figure.floorMs = Median(floors);
  return figure;
}

} // namespace benchfig
