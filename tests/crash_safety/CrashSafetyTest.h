#pragma once

// What the crash tests share: the folders of one install and the checks of what a killed run left, the
// recovery after a kill, and the workers that run the kills side by side.

#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace crashtest {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The arguments of a whole install of the mod below `root`.
std::vector<std::string> InstallArguments(const fs::path& root);

// The first file that differs between two trees, with how, or nothing when they hold the same files.
std::optional<std::string> FirstDifference(const std::map<fs::path, std::string>& expected,
                                           const std::map<fs::path, std::string>& found);

// Every regular file below `root` with its bytes, the install record left out.
std::map<fs::path, std::string> FilesWithBytes(const fs::path& root);

// The options of a child whose output goes to `file`.
testsupport::ChildOptions OutputTo(const fs::path& file);

// Where the tests' folders live: in memory when the system offers a memory file system.
fs::path FastTemporaryFolder();

// The number of kills: the environment variable `name` when it holds a positive number, else `fallback`.
int KillCount(const char* name, int fallback);

// What recovery after a kill found: the problem, if any, and whether the killed run had made every change
// already (killed while it saved its log): then there is nothing to recover, the game is as installed,
// and the next install must be a reinstall.
struct Recovery {
  std::optional<std::string> problem;
  bool runHadFinished = false;
};

// Puts the game of `work` back after a kill (install --recover) and checks it is as `before` the run, or
// as `installed` when the killed run had made every change.
Recovery RecoverAfterKill(const fs::path& work, const fs::path& output, const std::map<fs::path, std::string>& before,
                          const std::map<fs::path, std::string>& installed);

// The install after recovery: a reinstall when the killed run had made every change.
std::vector<std::string> NextInstallArguments(const fs::path& work, const Recovery& recovery);

inline Clock::duration Since(Clock::time_point start) { return Clock::now() - start; }
inline long long Ms(Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

// What the workers of one test found; shared between them.
struct Findings {
  std::mutex lock;
  std::vector<std::string> damaged;  // files left damaged by a kill
  std::vector<std::string> failures; // other failures (a next run that did not complete, ...)
  void Add(std::vector<std::string>& to, std::string what) {
    std::lock_guard<std::mutex> guard(lock);
    to.push_back(std::move(what));
  }
  bool NoFailure() {
    std::lock_guard<std::mutex> guard(lock);
    return failures.empty();
  }
};

// Runs `work(worker, item)` for items 0, 1, 2, ... on one worker per processor (at most four), each worker
// with its own folders, until `work` answers false or `items` are done.
void InWorkers(int items, const std::function<bool(int worker, int item)>& work);

// The folders of one install, the pristine state it starts from and the state an undisturbed run
// leaves.
class CrashSafetyTest : public ::testing::Test {
protected:
  testsupport::TempFolder tmp{FastTemporaryFolder()};

  fs::path Template() const { return tmp.Path() / "template"; }
  fs::path Reference() const { return tmp.Path() / "reference"; }
  // The folders one worker installs into, one kill after another.
  fs::path Work(int worker) const { return tmp.Path() / ("work" + std::to_string(worker)); }

  void CopyTemplateTo(const fs::path& target) const {
    fs::remove_all(target);
    fs::copy(Template(), target, fs::copy_options::recursive);
  }

  // The files an undisturbed run leaves are complete files of their formats, and no temporary is left.
  void ExpectReferenceComplete() const;
  // Reads the pristine folders and the undisturbed run's result once, for the checks after every kill.
  void RememberStates();
  // The problems of the folders of one killed run: files that are neither as before the run nor
  // complete, backups that are not the player's file of their name, player's files changed without a
  // backup, and files that are gone.
  std::vector<std::string> DamagedFiles(const fs::path& work) const;
  // After recovery and the next run: the backups of the player's files still hold them, also those the
  // install list replaces by design: recovery put the player's files back before they were backed up again.
  std::vector<std::string> ReplacedBackups(const fs::path& work) const;
  // The temporaries and lock files below `root`: a completed run leaves none, not even a killed run's.
  std::vector<std::string> LeftoversIn(const fs::path& root) const;

private:
  std::map<fs::path, std::string> before_;          // the pristine folders
  std::map<fs::path, std::string> finished_;        // what an undisturbed run leaves
  std::map<std::string, std::string> playersFiles_; // the player's game files by name (what a backup must hold)
};

} // namespace crashtest
