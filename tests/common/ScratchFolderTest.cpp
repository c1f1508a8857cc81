#include "common/ScratchFolder.h"

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr const char* kPrefix = "kestrun-dry-run-";

// The scratch folders of `kPrefix` in `folder`.
std::vector<std::string> ScratchFoldersIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kPrefix, 0) == 0) names.push_back(name);
  }
  return names;
}

// A process that made a scratch folder and ended without deleting it, as a killed run does; its id.
pid_t EndedOwnerOfAScratchFolder() {
  const pid_t child = ::fork();
  if (child == 0) {
    try {
      const common::ScratchFolder scratch(kPrefix);
      ::_exit(0); // its destructor never runs
    } catch (...) {
      ::_exit(1);
    }
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return child;
}

// A scratch folder left by a process that has ended is deleted; one whose owner still runs, one of another
// name and a link of the right name (with what it leads to) stay.
TEST(ScratchFolder, TheFoldersOfEndedOwnersAreDeletedAndNothingElse) {
  const testsupport::TempFolder temporary;
  const testsupport::TempFolder outside;
  const testsupport::ScopedEnvironment useIt("TMPDIR", temporary.Path().c_str());

  const pid_t ended = EndedOwnerOfAScratchFolder();
  const std::vector<std::string> left = ScratchFoldersIn(temporary.Path());
  ASSERT_EQ(left.size(), 1u);
  const std::string endedPrefix = kPrefix + std::to_string(ended) + "-";
  ASSERT_EQ(left[0].rfind(endedPrefix, 0), 0u) << left[0] << ": named with its owner's process id";
  temporary.Write(left[0] + "/copies/dialog.tlk", "a copy the killed run made");

  const std::string running = kPrefix + std::to_string(::getpid()) + "-abc123";
  const std::string unnamed = std::string(kPrefix) + "abc123";
  const std::string linked = endedPrefix + "lnk123";
  temporary.MakeFolder(running);
  temporary.MakeFolder(unnamed);
  temporary.MakeFolder("kestrun-scripts-" + std::to_string(ended) + "-abc123");
  outside.Write("precious.txt", "not ours");
  fs::create_directory_symlink(outside.Path(), temporary.Path() / linked);

  EXPECT_EQ(common::ScratchFolder::RemoveAbandoned(kPrefix), 1);
  EXPECT_FALSE(temporary.Exists(left[0]));
  for (const std::string& kept : {running, unnamed, linked, "kestrun-scripts-" + std::to_string(ended) + "-abc123"}) {
    EXPECT_TRUE(fs::exists(fs::symlink_status(temporary.Path() / kept))) << kept;
  }
  EXPECT_EQ(outside.Read("precious.txt"), "not ours");
}

} // namespace
