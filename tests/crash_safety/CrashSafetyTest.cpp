// Kills a real install with SIGKILL at many moments of its run and checks that the game folder and the
// backups never hold a half-written file, and that the next run cleans up and completes. Here the kills
// fall at moments spread over the run by the clock.

#include "tests/crash_safety/CrashSafetyTest.h"

#include "common/FileHelpers.h"
#include "tests/crash_safety/CrashMod.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <iostream>
#include <map>
#include <string>
#include <thread>

namespace {

using namespace crashtest;
using testsupport::ChildEnd;

TEST_F(CrashSafetyTest, KilledInstallsLeaveNoDamagedFile) {
  const Clock::time_point testStart = Clock::now();
  BuildMod(tmp, "template", ModSize{});

  // Two undisturbed runs: the shorter spreads the kills, and the result is the "new" state of each file.
  Clock::duration runTime = Clock::duration::max();
  for (int run = 0; run < 2; ++run) {
    CopyTemplateTo(Reference());
    const Clock::time_point start = Clock::now();
    const ChildEnd reference =
        testsupport::RunChild(KESTRUN_CLI_PATH, InstallArguments(Reference()), OutputTo(tmp.Path() / "reference.out"));
    runTime = std::min(runTime, Since(start));
    ASSERT_TRUE(reference.exited && reference.status == 0) << tmp.Read("reference.out");
    ASSERT_NE(tmp.Read("reference.out").find("Done. All changes have been applied."), std::string::npos);
  }
  ExpectReferenceComplete();
  ASSERT_NE(tmp.Read("reference/game/modules/x.mod"), tmp.Read("template/game/modules/x.mod"))
      << "the run rewrites the module archive";
  RememberStates();
  const std::map<fs::path, std::string> gameBefore = FilesWithBytes(Template() / "game");
  const std::map<fs::path, std::string> gameInstalled = FilesWithBytes(Reference() / "game");

  const int wanted = KillCount("KESTRUN_CRASH_KILLS", KESTRUN_CRASH_KILLS_DEFAULT);
  std::atomic<int> kills{0};
  std::atomic<int> endedFirst{0};
  Findings findings;
  // Kill moments spread over the whole run by the golden ratio; a run that ends before its moment
  // is not a kill, and another moment is tried.
  InWorkers(3 * wanted, [&](int worker, int attempt) {
    if (kills >= wanted) return false;
    const double fraction = std::fmod((attempt + 0.5) * 0.6180339887498949, 1.0);
    const std::string when = "kill at " + std::to_string(fraction) + " of the run";
    const fs::path work = Work(worker);
    CopyTemplateTo(work);
    const Clock::time_point start = Clock::now();
    const pid_t pid = testsupport::SpawnChild(KESTRUN_CLI_PATH, InstallArguments(work));
    std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(runTime * fraction));
    ::kill(pid, SIGKILL);
    if (testsupport::WaitChild(pid).signal != SIGKILL) {
      ++endedFirst;
      return true;
    }
    ++kills;
    for (const std::string& problem : DamagedFiles(work)) findings.Add(findings.damaged, when + ": " + problem);

    const fs::path output = work.string() + ".out";
    const Recovery recovery = RecoverAfterKill(work, output, gameBefore, gameInstalled);
    if (recovery.problem) findings.Add(findings.failures, when + ": " + *recovery.problem);
    const ChildEnd next =
        testsupport::RunChild(KESTRUN_CLI_PATH, NextInstallArguments(work, recovery), OutputTo(output));
    if (!next.exited || (next.status != 0 && next.status != 1)) {
      findings.Add(findings.failures, "the run after a " + when + " ended with " + std::to_string(next.status) + "/" +
                                          std::to_string(next.signal) + ":\n" + common::ReadWholeFile(output));
    }
    for (const std::string& left : LeftoversIn(work)) {
      findings.Add(findings.failures, "left by the run after a " + when + ": " + left);
    }
    for (const std::string& backup : ReplacedBackups(work)) {
      findings.Add(findings.damaged, when + ", then the next run: " + backup + " no longer holds the player's file");
    }
    return findings.NoFailure();
  });

  std::cout << "[crash safety] undisturbed run " << Ms(runTime) << " ms; " << kills << " kills, each followed by a "
            << "whole run (" << endedFirst << " runs ended before their moment); " << findings.damaged.size()
            << " damaged files; test took " << Ms(Since(testStart)) << " ms" << std::endl;
  EXPECT_TRUE(findings.failures.empty()) << findings.failures.front();
  EXPECT_GE(kills, wanted);
  EXPECT_TRUE(findings.damaged.empty()) << findings.damaged.size()
                                        << " damaged, the first: " << findings.damaged.front();
}

} // namespace
