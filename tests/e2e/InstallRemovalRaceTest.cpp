#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TlkBuilder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

constexpr int kTrials = 50;
constexpr int kModFiles = 40;

// Kestrun's and Unweave's exit statuses that the race may give.
constexpr int kInstalled = 0;
constexpr int kInstallRefused = 5;
constexpr int kRemovedAll = 0;
constexpr int kNothingFound = 1;
constexpr int kRemovalRefused = 7;

std::string ModFileName(int index) { return "race_part" + std::to_string(index) + ".uti"; }
std::string ModFileBytes(int index) { return std::string(4 * 1024, static_cast<char>('a' + index)); }

// A small mod that installs its files into override and whose uninstall instructions delete them again.
void WriteMod(const fs::path& program) {
  fs::create_directories(program / "kestrundata");
  fs::create_directories(program / "uninstall");
  std::string install =
      "[Settings]\nFileExists=1\nInstallerMode=1\nConfirmMessage=N/A\nLogLevel=3\n"
      "[InstallList]\ninstall_override=override\n[install_override]\n";
  std::string uninstall = "#game=1\r\n#file_list\r\n";
  for (int i = 0; i < kModFiles; ++i) {
    install += "File" + std::to_string(i) + "=" + ModFileName(i) + "\n";
    uninstall += "override\\" + ModFileName(i) + "\r\n";
    WriteFileBytes(program / "kestrundata" / ModFileName(i), ModFileBytes(i));
  }
  WriteFileBytes(program / "kestrundata" / "changes.ini", install);
  WriteFileBytes(program / "kestrundata" / "info.rtf", "{\\rtf1 A small mod.}");
  WriteFileBytes(program / "uninstall" / "uninstall_data.ini", uninstall);
}

enum class TState { Installed, Removed, InBetween };

std::string Name(TState state) {
  return state == TState::Installed ? "installed" : state == TState::Removed ? "removed" : "in between";
}

// Installed: every file of the mod in override with its bytes; removed: none of them.
TState StateOf(const fs::path& game) {
  int present = 0;
  for (int i = 0; i < kModFiles; ++i) {
    const fs::path file = game / "override" / ModFileName(i);
    if (!fs::exists(file)) continue;
    if (ReadFileBytes(file) != ModFileBytes(i)) return TState::InBetween;
    ++present;
  }
  return present == kModFiles ? TState::Installed : present == 0 ? TState::Removed : TState::InBetween;
}

// An install and a removal of the same mod by the real programs, the removal started at moments that sweep
// the whole install: one program is refused while the other works, so the game ends with the mod installed
// or removed, never with part of it, and the exit statuses say which.
TEST(InstallRemovalRace, EveryOutcomeIsInstalledOrRemovedNeverInBetween) {
  const testsupport::TempFolder tmp;
  const fs::path shippedMod = tmp.Path() / "mod";
  WriteMod(shippedMod);
  const std::string talkTable = testsupport::TlkBuilder().Add("the player's line").Build();
  int installedCount = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const fs::path folder = tmp.Path() / ("trial" + std::to_string(trial));
    const fs::path program = folder / "mod";
    const fs::path game = folder / "game";
    fs::create_directories(folder);
    fs::copy(shippedMod, program, fs::copy_options::recursive);
    fs::create_directories(game / "override");
    WriteFileBytes(game / "dialog.tlk", talkTable);

    const auto install = [&] {
      testsupport::ChildOptions options;
      options.outputFile = folder / "install.txt";
      return testsupport::SpawnChild(KESTRUN_CLI,
                                     {"install", "--program-folder", program.string(), "--game-folder", game.string(),
                                      "--yes", "--color", "never"},
                                     options);
    };
    const auto remove = [&] {
      testsupport::ChildOptions options;
      options.outputFile = folder / "remove.txt";
      return testsupport::SpawnChild(
          UNWEAVE_CLI,
          {"remove", "--program-folder", program.string(), "--game-folder", game.string(), "--wine-prefix",
           (folder / "no-wine").string(), "--answers", "Yes,Ok", "--color", "never"},
          options);
    };
    // The removal starts from 40 ms before the install to 205 ms after it, so that its deletions meet every
    // step of the install, from its start to its last copy.
    const int removalDelay = -40 + 5 * trial;
    pid_t installer = 0;
    pid_t remover = 0;
    if (removalDelay < 0) {
      remover = remove();
      std::this_thread::sleep_for(std::chrono::milliseconds(-removalDelay));
      installer = install();
    } else {
      installer = install();
      std::this_thread::sleep_for(std::chrono::milliseconds(removalDelay));
      remover = remove();
    }
    const testsupport::ChildEnd installed = testsupport::WaitChild(installer);
    const testsupport::ChildEnd removed = testsupport::WaitChild(remover);
    const std::string printed =
        "install:\n" + ReadFileBytes(folder / "install.txt") + "remove:\n" + ReadFileBytes(folder / "remove.txt");
    ASSERT_TRUE(installed.exited && removed.exited) << printed;
    EXPECT_TRUE(installed.status == kInstalled || installed.status == kInstallRefused) << printed;
    EXPECT_TRUE(removed.status == kRemovedAll || removed.status == kNothingFound || removed.status == kRemovalRefused)
        << printed;

    const TState state = StateOf(game);
    // Installed only when the install ran and the removal was refused or came first (finding nothing).
    const bool expectInstalled = installed.status == kInstalled && removed.status != kRemovedAll;
    EXPECT_EQ(Name(state), Name(expectInstalled ? TState::Installed : TState::Removed)) << printed;
    if (state == TState::Installed) ++installedCount;
    fs::remove_all(folder);
  }
  // How often the install ended on top, in the test's XML output.
  RecordProperty("installed", installedCount);
}

} // namespace
