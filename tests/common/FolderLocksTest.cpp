/*
 * Checks that FolderLocks lets one set at a time hold a folder, using a lock file inside that
 * folder. Acquire tells by its result whether the folder counts as held, and ReleaseAll gives it
 * up and removes the file. Competing holders are a second set in the same process and a forked
 * child that gets killed.
 */
#include "common/FolderLocks.h"

#include "common/Errors.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using common::FolderLocks;
using testsupport::TempFolderTest;

constexpr const char* kLockName = ".test.lock";

class FolderLocksTest : public TempFolderTest {
protected:
  fs::path Folder() const { return tmp.Path() / "game"; }
  fs::path LockFile() const { return Folder() / kLockName; }
  void SetUp() override { tmp.MakeFolder("game"); }
};

TEST_F(FolderLocksTest, OneSetHoldsAFolderUnderAnySpellingUntilItLetsGo) {
  FolderLocks first(kLockName);
  FolderLocks second(kLockName);
  ASSERT_TRUE(first.Acquire(Folder()));
  EXPECT_TRUE(fs::exists(LockFile()));
  fs::create_directory_symlink(Folder(), tmp.Path() / "link");
  EXPECT_TRUE(first.Acquire(tmp.Path() / "link")) << "the same folder through a link";
  EXPECT_TRUE(first.Acquire(Folder() / "." / "")) << "the same folder, spelt differently";

  EXPECT_FALSE(second.Acquire(Folder()));
  EXPECT_FALSE(second.Acquire(tmp.Path() / "link"));
  // The parent of a held folder is locked separately, with a lock file of its own.
  EXPECT_TRUE(second.Acquire(tmp.Path())) << "another folder is free";

  first.ReleaseAll();
  EXPECT_FALSE(fs::exists(LockFile())) << "no lock file is left in the folder";
  EXPECT_TRUE(second.Acquire(Folder()));
}

TEST_F(FolderLocksTest, TheLockOfAKilledHolderIsTakenOver) {
  // The child reports through the pipe once it has tried the lock, so the parent's blocking read
  // replaces any guess about timing.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    FolderLocks locks(kLockName);
    const char held = locks.Acquire(Folder()) ? 'y' : 'n';
    // _exit leaves without running destructors or the test framework's shutdown, which belong to
    // the parent.
    if (::write(ready[1], &held, 1) != 1) ::_exit(1);
    for (;;) ::pause(); // until killed: the lock is never released by the holder itself
  }
  ::close(ready[1]);
  char held = 0;
  // A child that ends without reporting gives 0 here instead of a hang, because the parent has
  // closed its own writing end.
  ASSERT_EQ(::read(ready[0], &held, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(held, 'y');

  FolderLocks next(kLockName);
  EXPECT_FALSE(next.Acquire(Folder())) << "held by a live process";
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  // waitpid has returned, so the process is gone and only its file remains. The file's mere
  // presence must not count as a held lock.
  EXPECT_TRUE(fs::exists(LockFile())) << "a killed holder leaves its lock file";
  EXPECT_TRUE(next.Acquire(Folder()));
  next.ReleaseAll();
  EXPECT_FALSE(fs::exists(LockFile()));
}

TEST_F(FolderLocksTest, ALockFileThatIsALinkIsRefusedWithItsName) {
  tmp.Write("elsewhere/target", "not a lock");
  fs::create_symlink(tmp.Path() / "elsewhere" / "target", LockFile());
  FolderLocks locks(kLockName);
  try {
    locks.Acquire(Folder());
    ADD_FAILURE() << "no failure";
  } catch (const common::EInOutError& failure) {
    EXPECT_NE(std::string(failure.what()).find(LockFile().string() + ": "), std::string::npos) << failure.what();
  }
  EXPECT_EQ(tmp.Read("elsewhere/target"), "not a lock");
}

TEST_F(FolderLocksTest, AFolderThatIsNotThereCountsAsHeldAndIsNotMade) {
  FolderLocks locks(kLockName);
  // True here does not mean that a lock file exists, only that the caller may go on.
  EXPECT_TRUE(locks.Acquire(tmp.Path() / "missing"));
  EXPECT_FALSE(fs::exists(tmp.Path() / "missing"));
}

TEST_F(FolderLocksTest, AFolderThatCannotBeWrittenInCountsAsHeldWithoutALockFile) {
  // Permission bits do not stop the superuser, so the refusal could not be provoked.
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser may write in any folder";
  // Read and search permission stay, so the folder can still be looked into; only creating entries
  // is denied.
  fs::permissions(Folder(), fs::perms::owner_read | fs::perms::owner_exec);
  FolderLocks locks(kLockName);
  EXPECT_TRUE(locks.Acquire(Folder()));
  EXPECT_FALSE(fs::exists(LockFile()));
  fs::permissions(Folder(), fs::perms::owner_all);
}

} // namespace
