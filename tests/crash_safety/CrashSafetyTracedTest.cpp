// Kills a real install just before chosen file-changing system calls, traced with ptrace, and checks
// what the kills leave and what recovery makes of it.

#include "tests/crash_safety/CrashSafetyTest.h"

#include "common/FileHelpers.h"
#include "tests/crash_safety/CrashMod.h"
#include "tests/crash_safety/TracedRun.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <map>
#include <string>

namespace {

using namespace crashtest;
using testsupport::ChildEnd;

// The same checks with kills placed by what the program does rather than by the clock: just before
// file-changing system calls spread over the whole run. A kill between truncating and writing a file,
// or between deleting and copying one, lands here however short that moment is.
TEST_F(CrashSafetyTest, KilledBeforeFileChangesLeaveNoDamagedFile) {
  const Clock::time_point testStart = Clock::now();
  BuildMod(tmp, "template", ModSize{});
  CopyTemplateTo(Reference());
  const TracedRun counted = RunTraced(Reference(), 0, tmp.Path() / "reference.out");
  if (!counted.traceable) GTEST_SKIP() << "the system does not let the test trace the program it starts (ptrace)";
  ASSERT_TRUE(counted.end.exited && counted.end.status == 0) << tmp.Read("reference.out");
  ExpectReferenceComplete();
  RememberStates();

  const int kills =
      std::min(counted.changingCalls, KillCount("KESTRUN_CRASH_CALL_KILLS", KESTRUN_CRASH_CALL_KILLS_DEFAULT));
  Findings findings;
  // Each worker traces the processes it starts itself: a tracer is the thread that started the process.
  InWorkers(kills, [&](int worker, int i) {
    const int killAt = 1 + static_cast<int>(int64_t{i} * counted.changingCalls / kills);
    const std::string when = "kill before file change " + std::to_string(killAt);
    const fs::path work = Work(worker);
    CopyTemplateTo(work);
    const TracedRun run = RunTraced(work, killAt, work.string() + ".out");
    if (!run.killed) {
      findings.Add(findings.failures, "the run made only " + std::to_string(run.changingCalls) + " file changes");
      return false;
    }
    for (const std::string& problem : DamagedFiles(work)) findings.Add(findings.damaged, when + ": " + problem);
    return true;
  });

  std::cout << "[crash safety] " << kills << " kills before file changes, out of " << counted.changingCalls << "; "
            << findings.damaged.size() << " damaged files; test took " << Ms(Since(testStart)) << " ms" << std::endl;
  EXPECT_TRUE(findings.failures.empty()) << findings.failures.front();
  EXPECT_TRUE(findings.damaged.empty()) << findings.damaged.size()
                                        << " damaged, the first: " << findings.damaged.front();
}

// The bundled example killed just before file changes spread over its whole run: after each kill,
// recovery puts the game back byte for byte, and a whole install then leaves the bytes of an
// uninterrupted one.
TEST_F(CrashSafetyTest, KilledExampleInstallsAreRecoveredByteForByte) {
  const Clock::time_point testStart = Clock::now();
  BuildExample(Template());
  CopyTemplateTo(Reference());
  const TracedRun counted = RunTraced(Reference(), 0, tmp.Path() / "reference.out");
  if (!counted.traceable) GTEST_SKIP() << "the system does not let the test trace the program it starts (ptrace)";
  ASSERT_TRUE(counted.end.exited && counted.end.status == 0) << tmp.Read("reference.out");
  const std::map<fs::path, std::string> before = FilesWithBytes(Template() / "game");
  const std::map<fs::path, std::string> installed = FilesWithBytes(Reference() / "game");
  ASSERT_NE(before, installed);

  const int kills = KillCount("KESTRUN_CRASH_EXAMPLE_KILLS", KESTRUN_CRASH_EXAMPLE_KILLS_DEFAULT);
  Findings findings;
  InWorkers(kills, [&](int worker, int i) {
    const int killAt = 1 + static_cast<int>(int64_t{i} * counted.changingCalls / kills);
    const std::string when = "kill before file change " + std::to_string(killAt);
    const fs::path work = Work(worker);
    const fs::path output = work.string() + ".out";
    CopyTemplateTo(work);
    if (!RunTraced(work, killAt, output).killed) {
      findings.Add(findings.failures, when + ": the run ended before it");
      return false;
    }
    const Recovery recovery = RecoverAfterKill(work, output, before, installed);
    if (recovery.problem) findings.Add(findings.damaged, when + ": " + *recovery.problem);
    const ChildEnd next =
        testsupport::RunChild(KESTRUN_CLI_PATH, NextInstallArguments(work, recovery), OutputTo(output));
    if (!next.exited || next.status != 0) {
      findings.Add(findings.failures, when + ", then a whole install ended with " + std::to_string(next.status) +
                                          ":\n" + common::ReadWholeFile(output));
    } else if (const auto difference = FirstDifference(installed, FilesWithBytes(work / "game"))) {
      findings.Add(findings.damaged,
                   when + ", then a whole install: not the bytes of an uninterrupted one: " + *difference);
    }
    return findings.NoFailure();
  });

  std::cout << "[crash safety] " << kills << " kills of the example's install, out of " << counted.changingCalls
            << " file changes; " << findings.damaged.size() << " not put back; test took " << Ms(Since(testStart))
            << " ms" << std::endl;
  EXPECT_TRUE(findings.failures.empty()) << findings.failures.front();
  EXPECT_TRUE(findings.damaged.empty()) << findings.damaged.size() << ", the first: " << findings.damaged.front();
}

} // namespace
