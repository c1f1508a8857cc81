// The dry run of a reinstall, by the real command-line program, on a game the mod is installed in: it puts
// the mod's changes back and installs them again, but only in its scratch folder. The game folder (its
// install record included), the program folder and a folder a link of the game leads to keep every
// entry, byte, mode and time.
#include "tests/support/ChildProcess.h"
#include "tests/support/ErfBuilder.h"
#include "tests/support/GffBuilder.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TlkBuilder.h"
#include "tests/support/TreeSnapshot.h"
#include "tests/support/TwoDABuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint16_t kDlg = 2029;

std::string Dialog(int count) {
  testsupport::GffBuilder dialog("DLG ");
  dialog.Root().Int("Count", count);
  return dialog.Bytes();
}

// The entries below `root` by name alone, the install record's included: what a listing shows.
std::set<std::string> Listing(const fs::path& root) {
  std::set<std::string> names;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    names.insert(fs::relative(it->path(), root).generic_string());
  }
  return names;
}

class DryRunReinstall : public ::testing::Test {
protected:
  // A game with a talk table, a table, a dialog and a module archive, and a link that leads out of it;
  // a mod that changes each of them, adds a file and puts a resource into the archive.
  void SetUp() override {
    tmp.Write("game/dialog.tlk", testsupport::TlkBuilder().Add("A").Build());
    tmp.Write("game/override/weapons.2da",
              testsupport::TwoDABuilder().Columns({"label", "cost"}).Row("0", {"Sword", "100"}).Build());
    tmp.Write("game/override/talk.dlg", Dialog(1));
    tmp.Write("game/modules/harbor.mod", testsupport::ErfBuilder().Add("keeper", kDlg, Dialog(1)).Build());
    tmp.Write("outside/letter.txt", "the player's letter");
    fs::create_directory_symlink(tmp.Path() / "outside", tmp.Path() / "game/saves");
    tmp.Write("prog/kestrundata/info.rtf", "{\\rtf1 A mod.}");
    tmp.Write("prog/kestrundata/append.tlk", testsupport::TlkBuilder().Add("the mod's line").Build());
    tmp.Write("prog/kestrundata/extra.txt", "the mod's new file");
    tmp.Write("prog/kestrundata/gift.dlg", Dialog(7));
    tmp.Write("prog/kestrundata/changes.ini",
              "[Settings]\nFileExists=1\nInstallerMode=1\nLookupGameFolder=0\nConfirmMessage=N/A\nLogLevel=4\n"
              "[TLKList]\nStrRef1=0\n"
              "[InstallList]\ni=override\nm=modules\\harbor.mod\n[i]\nFile0=extra.txt\n[m]\nFile0=gift.dlg\n"
              "[2DAList]\nTable0=weapons.2da\n[weapons.2da]\nChangeRow0=dearer\n[dearer]\nRowIndex=0\ncost=99\n"
              "[GFFList]\nF0=talk.dlg\nF1=keeper\n[talk.dlg]\nCount=2\n"
              "[keeper]\n!Destination=modules\\harbor.mod\n!Filename=keeper.dlg\nCount=3\n");
  }

  testsupport::ChildEnd Install(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"install"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"--program-folder", tmp.Text() + "prog", "--game-folder", tmp.Text() + "game", "--yes",
                             "--color", "never"});
    testsupport::ChildOptions options;
    options.outputFile = tmp.Path() / "output.txt";
    const testsupport::ChildEnd end = testsupport::RunChild(KESTRUN_CLI, args, options);
    output = tmp.Read("output.txt");
    fs::remove(tmp.Path() / "output.txt");
    return end;
  }

  testsupport::TempFolder tmp;
  std::string output;
};

TEST_F(DryRunReinstall, PutsBackAndInstallsAgainOnlyInItsScratchFolder) {
  const testsupport::ChildEnd installed = Install({});
  ASSERT_TRUE(installed.exited && installed.status == 0) << output;
  ASSERT_TRUE(fs::exists(tmp.Path() / "game/.kestrun")) << "the install record the reinstall reads";
  const std::map<std::string, std::string> game = testsupport::TreeSnapshot(tmp.Path() / "game");
  const std::set<std::string> gameListing = Listing(tmp.Path() / "game");
  const std::map<std::string, std::string> program = testsupport::TreeSnapshot(tmp.Path() / "prog");
  const std::map<std::string, std::string> outside = testsupport::TreeSnapshot(tmp.Path() / "outside");

  const testsupport::ChildEnd dry = Install({"--dry-run", "--reinstall"});
  EXPECT_TRUE(dry.exited && dry.status == 0) << output;
  // It did the reinstall's work: the earlier install was put back before the mod was installed again.
  EXPECT_NE(output.find("Uninstalling the earlier install of this mod..."), std::string::npos) << output;
  EXPECT_NE(output.find("Restored dialog.tlk as it was before the mod."), std::string::npos) << output;
  EXPECT_NE(output.find("Dry run, nothing has been changed."), std::string::npos) << output;

  EXPECT_EQ(testsupport::TreeSnapshot(tmp.Path() / "game"), game);
  EXPECT_EQ(Listing(tmp.Path() / "game"), gameListing);
  EXPECT_EQ(testsupport::TreeSnapshot(tmp.Path() / "prog"), program);
  EXPECT_EQ(testsupport::TreeSnapshot(tmp.Path() / "outside"), outside);

  // The real reinstall after it still finds the record the dry run left as it was.
  const testsupport::ChildEnd real = Install({"--reinstall"});
  EXPECT_TRUE(real.exited && real.status == 0) << output;
  EXPECT_NE(output.find("Restored dialog.tlk as it was before the mod."), std::string::npos) << output;
}

} // namespace
