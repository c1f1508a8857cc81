/*
 * Shell scripts are written to a temporary folder, run through the process runner, and judged by
 * the outcome it returns. The tests cover arguments, working folder, time limit, captured output
 * and programs that cannot start. Two of them have the script start a background process and write
 * down its id, which is then looked up under /proc to see that it ended too.
 */
#include "common/ProcessRunner.h"

#include "tests/support/ShellScript.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using common::ProcessOutcome;
using namespace std::chrono_literals;

class ProcessRunnerTest : public testsupport::TempFolderTest {
protected:
  std::string Script(const std::string& name, const std::string& body) const {
    return testsupport::WriteShellScript(tmp.Path() / name, body).string();
  }
};

// True while the process whose id the file `pidFile` holds exists and has not ended (a zombie has
// ended). A killed process takes a moment to end, so a running one is looked at for a while.
bool StaysRunning(const std::string& pidFile) {
  // The script writes the id with `echo`, so a line end follows it.
  const std::string pid = pidFile.substr(0, pidFile.find('\n'));
  // 100 looks with 20 ms between them wait about two seconds before the process counts as still
  // running.
  for (int tries = 0; tries < 100; ++tries) {
    const std::string stat = testsupport::ReadFileBytes("/proc/" + pid + "/stat");
    // The line reads like "123 (sleep) S ...". The name in brackets may itself hold brackets or
    // blanks, so the last ")" is the only firm mark, and the state letter stands two characters
    // after it.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z') return false;
    ::usleep(20000);
  }
  return true;
}

TEST_F(ProcessRunnerTest, RunsTheProgramDirectlyInItsFolderAndKeepsWhatItWrites) {
  tmp.MakeFolder("work");
  // The script shows its folder and puts each argument in brackets, so an expanded "*" or a split
  // "a b" would be visible in the output.
  const std::string echo = Script("echo_args", "pwd\nfor a in \"$@\"; do echo \"[$a]\"; done\necho err >&2\nexit 7\n");
  const ProcessOutcome outcome =
      common::RunProcess({echo, "$HOME; touch hacked", "*", "a b"}, tmp.Path() / "work", 10s);

  EXPECT_EQ(outcome.end, ProcessOutcome::End::Exited);
  EXPECT_EQ(outcome.exitStatus, 7);
  // The path is made canonical because `pwd` may report the temporary folder with its links
  // resolved. The last line was written to standard error, so both streams end up in one text.
  EXPECT_EQ(outcome.output,
            std::filesystem::canonical(tmp.Path() / "work").string() + "\n[$HOME; touch hacked]\n[*]\n[a b]\nerr\n");
  EXPECT_FALSE(tmp.Exists("work/hacked"));
}

TEST_F(ProcessRunnerTest, AProgramStillRunningAtTheTimeLimitIsKilledWithWhatItStarted) {
  // `wait` keeps the script itself alive past the two seconds, so both it and its child are
  // running when the limit strikes.
  const std::string hang = Script("hang", "sleep 30 &\necho $! > started\nwait\n");
  const ProcessOutcome outcome = common::RunProcess({hang}, tmp.Path(), 2s);

  EXPECT_EQ(outcome.end, ProcessOutcome::End::TimedOut);
  const std::string child = tmp.Read("started");
  ASSERT_FALSE(child.empty());
  EXPECT_FALSE(StaysRunning(child));
}

TEST_F(ProcessRunnerTest, WhatTheProgramLeftRunningEndsWithIt) {
  // Here the script ends at once while its child, which inherits its output, would sleep far
  // beyond the limit of ten seconds. The run must still count as a success and not as a timeout.
  const std::string leave = Script("leave", "sleep 30 &\necho $! > started\n");
  const ProcessOutcome outcome = common::RunProcess({leave}, tmp.Path(), 10s);

  EXPECT_TRUE(outcome.Succeeded());
  const std::string child = tmp.Read("started");
  ASSERT_FALSE(child.empty());
  EXPECT_FALSE(StaysRunning(child));
}

TEST_F(ProcessRunnerTest, FindsItsProgramAsTheCallerNamesItAndSaysWhenItCannot) {
  Script("tools/hello", "echo hello\n");
  const std::filesystem::path before = std::filesystem::current_path();
  // The relative name must be resolved against the caller's folder, since the program is run in
  // "/". The current folder belongs to the whole process, so it is put back before the result is
  // checked.
  std::filesystem::current_path(tmp.Path());
  const ProcessOutcome relative = common::RunProcess({"tools/hello"}, "/", 10s);
  std::filesystem::current_path(before);
  EXPECT_EQ(relative.output, "hello\n");

  // A bare name without a slash is looked up through PATH.
  EXPECT_EQ(common::RunProcess({"sh", "-c", "echo found"}, tmp.Path(), 10s).output, "found\n");

  const ProcessOutcome missing = common::RunProcess({(tmp.Path() / "none").string()}, tmp.Path(), 10s);
  EXPECT_EQ(missing.end, ProcessOutcome::End::NotStarted);
  EXPECT_EQ(missing.failure, "No such file or directory");
}

TEST_F(ProcessRunnerTest, KeepsTheStartOfALongOutputAndSaysItWasCut) {
  // The script writes 200000 bytes, more than is kept. It can only end with success if the rest of
  // its output is still taken from it.
  const std::string talk = Script("talk", "head -c 200000 /dev/zero | tr '\\0' a\n");
  const ProcessOutcome outcome = common::RunProcess({talk}, tmp.Path(), 10s);

  EXPECT_TRUE(outcome.Succeeded());
  EXPECT_EQ(outcome.output, std::string(common::kMaxCapturedOutput, 'a'));
  EXPECT_TRUE(outcome.outputCut);
}

} // namespace
