// The record of an install, the writes of a dry run and what a killed run left, as a script or a mod
// manager meets them.

#include "common/FileHelpers.h"
#include "common/IniFile.h"
#include "common/Sha256.h"
#include "patcher/engine/InstallJournal.h"
#include "tests/patcher_cli/InstallCommandTest.h"
#include "tests/support/TreeSnapshot.h"
#include "tests/support/TwoDABuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace installtest;

// The record of an install and the writes of a dry run, as a script or a mod manager meets them.
class InstallRecordTest : public InstallCommandTest {
protected:
  // A mod that appends a string to the talk table and patches a table in override.
  void MakeTableMod() const {
    MakeMod(
        "[Settings]\nFileExists=1\nInstallerMode=1\nConfirmMessage=N/A\n[TLKList]\nStrRef1=0\n"
        "[2DAList]\nTable0=weapons.2da\n[weapons.2da]\nChangeRow0=dearer\n[dearer]\nRowIndex=0\ncost=99\n");
    tmp.Write("game/override/weapons.2da",
              testsupport::TwoDABuilder().Columns({"label", "cost"}).Row("0", {"Sword", "100"}).Build());
  }
  std::vector<std::string> At(std::vector<std::string> args) const {
    args.insert(args.end(), {"--program-folder", Prog(), "--game-folder", Game()});
    return args;
  }
  kestrun::TJournalPlace Record() const {
    return {
        tmp.Path() / "game",
        kestrun::ModRecordKey(kestrun::ReadSettings(common::IniFile::Load(tmp.Path() / "prog/kestrundata/changes.ini")),
                              "", "changes.ini", tmp.Path() / "prog/kestrundata")};
  }
};

// A run killed while it saved its log or a backup leaves temporaries in the program folder; the next run
// that holds the folder deletes them, also one that puts files back or that the journal stops before it
// begins.
TEST_F(InstallCommandTest, TheNextRunOfAnyKindDeletesWhatAKilledRunLeftInTheProgramFolder) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {.name = "uninstall", .args = {"uninstall", "--game-folder", Game()}, .status = 0},
      {.name = "an install refused as already installed", .args = {"install", "--game-folder", Game()}, .status = 7},
      {.name = "install --recover", .args = {"install", "--recover", "--game-folder", Game()}, .status = 0},
  };
  const std::vector<std::string> leftovers = {"prog/.installlog.rtf.abcd1234.kst-partial",
                                              "prog/backup/.dialog.tlk.abcd1234.kst-partial"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(Prog());
    std::filesystem::remove_all(Game());
    MakeMod(InstallerMod("ConfirmMessage=N/A\n"));
    ASSERT_EQ(Cli({"install", "--program-folder", Prog(), "--game-folder", Game()}).status, 0);
    for (const std::string& leftover : leftovers) tmp.Write(leftover, "what a killed run had written so far");

    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 1, {"--program-folder", Prog()});
    const CliRun run = Cli(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    for (const std::string& leftover : leftovers) EXPECT_FALSE(tmp.Exists(leftover)) << leftover;
  }
}

// Two mods run from one working folder, each with a data folder of its own, into two games (and the first into
// both): no install is taken for another's, and each uninstall takes out exactly its own.
TEST_F(InstallRecordTest, TwoModsIntoTwoGamesFromOneWorkingFolderAreEachTakenOutExactly) {
  const auto writeMod = [this](const std::string& folder, const std::string& caption, const std::string& line) {
    tmp.Write(folder + "/changes.ini", "[Settings]\nFileExists=1\nInstallerMode=1\nConfirmMessage=N/A\nWindowCaption=" +
                                           caption + "\n[TLKList]\nStrRef1=0\n");
    tmp.Write(folder + "/info.rtf", "{\\rtf1 A small mod.}");
    tmp.Write(folder + "/append.tlk", TlkBuilder().Add(line).Build());
  };
  writeMod("first", "First", "First mod's line");
  writeMod("second", "Second", "Second mod's line");
  tmp.Write("g1/dialog.tlk", OriginalTable());
  tmp.Write("g2/dialog.tlk", OriginalTable());
  const auto run = [this](const std::string& command, const std::string& mod, const std::string& game) {
    return Cli({command, "--program-folder", tmp.Text() + "work", "--data-folder", tmp.Text() + mod, "--game-folder",
                tmp.Text() + game});
  };
  const std::vector<std::string> original = {"Old line", "Another"};
  const std::vector<std::string> first = {"Old line", "Another", "First mod's line"};
  const std::vector<std::string> second = {"Old line", "Another", "Second mod's line"};
  ASSERT_EQ(run("install", "first", "g1").status, 0);
  const CliRun secondInstall = run("install", "second", "g2");
  ASSERT_EQ(secondInstall.status, 0) << secondInstall.err;
  ASSERT_EQ(run("install", "first", "g2").status, 0) << "one mod in two games";
  EXPECT_EQ(TextsOf(tmp.Text() + "g2/dialog.tlk"),
            (std::vector<std::string>{"Old line", "Another", "Second mod's line", "First mod's line"}));

  EXPECT_EQ(run("uninstall", "first", "g2").status, 0);
  EXPECT_EQ(TextsOf(tmp.Text() + "g2/dialog.tlk"), second);
  EXPECT_EQ(TextsOf(tmp.Text() + "g1/dialog.tlk"), first) << "the same mod in the other game stays";
  EXPECT_EQ(run("uninstall", "second", "g2").status, 0);
  EXPECT_EQ(TextsOf(tmp.Text() + "g2/dialog.tlk"), original);
  EXPECT_EQ(run("uninstall", "first", "g1").status, 0);
  EXPECT_EQ(tmp.Read("g1/dialog.tlk"), OriginalTable());
  EXPECT_EQ(tmp.Read("g2/dialog.tlk"), OriginalTable());
}

// A mod's folder is the mod author's: a journal shipped in it is no record of anything. It is ignored with a
// warning, whatever folder it names; and a journal in the game's record whose identity is not the record's
// own is refused by every command before anything changes.
TEST_F(InstallRecordTest, AJournalAModShipsIsIgnoredAndAForgedRecordIsRefused) {
  MakeTableMod();
  tmp.Write("home/victim.txt", "the player's letter");
  const std::string victim = common::Sha256::Of(std::string("the player's letter"));
  const std::string shipped = "kestrun-journal\t1\nrun\t" + tmp.Text() + "home/\nfile\tvictim.txt\t-\t" + victim +
                              "\twhole\n"; // no end: what --recover would put back
  tmp.Write("prog/installjournal/journal.txt", shipped + "end\n");
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"uninstall"}, {"install", "--recover"}}) {
    SCOPED_TRACE(args.back());
    tmp.Write("prog/installjournal/journal.txt", args.back() == "--recover" ? shipped : shipped + "end\n");
    std::vector<std::string> withoutGame = args;
    withoutGame.insert(withoutGame.end(), {"--program-folder", Prog()});
    EXPECT_EQ(Cli(withoutGame).status, 64) << "the game folder is needed, never taken from the journal";
    EXPECT_EQ(tmp.Read("home/victim.txt"), "the player's letter");
    const CliRun run = Cli(At(args));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(tmp.Read("home/victim.txt"), "the player's letter");
    std::string printed;
    for (const std::string& line : run.out) printed += line + "\n";
    EXPECT_NE(printed.find("Ignoring the install journal in " + Prog() +
                           "/installjournal: it records an install into " + tmp.Text() + "home/"),
              std::string::npos)
        << printed;
  }
  const CliRun install = Cli(At({"install"}));
  EXPECT_EQ(install.status, 1) << "the warning line" << install.err;
  EXPECT_EQ(tmp.Read("home/victim.txt"), "the player's letter");

  // A forged record: the game folder's identity is not the one the journal names.
  const kestrun::TJournalPlace place = Record();
  const std::string forged = "kestrun-journal\t1\nstate\t" + std::string(32, 'f') + "\nrun\t" + Game() +
                             "\nfile\toverride/weapons.2da\t-\t" +
                             common::Sha256::Of(tmp.Read("game/override/weapons.2da")) + "\twhole\nend\n";
  testsupport::WriteFileBytes(kestrun::JournalFile(place), forged);
  // The game folder's own time changes with the lock a command takes; its entries must not.
  const auto entries = [this] {
    auto snapshot = testsupport::TreeSnapshot(tmp.Path() / "game");
    snapshot.erase(".");
    return snapshot;
  };
  const auto before = entries();
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"uninstall"}, {"install", "--recover"}, {"install", "--reinstall"}, {"status"}}) {
    SCOPED_TRACE(args.back());
    const CliRun run = Cli(At(args));
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("was not written in the game folder"), std::string::npos) << run.err;
    EXPECT_EQ(entries(), before);
  }
}

// A journal an earlier version kept in the program folder is taken over once, when it names the chosen game
// folder: the install it records can still be taken out, and the program folder no longer holds it.
TEST_F(InstallRecordTest, AnOldJournalOfTheChosenGameIsTakenOverOnce) {
  MakeTableMod();
  const std::string originalTable = tmp.Read("game/override/weapons.2da");
  ASSERT_EQ(Cli(At({"install"})).status, 0);
  // The same install as the earlier version recorded it: no identity, in the program folder.
  const kestrun::TJournalPlace place = Record();
  std::string journal = common::ReadWholeFile(kestrun::JournalFile(place));
  journal.erase(journal.find("state\t"), journal.find('\n', journal.find("state\t")) + 1 - journal.find("state\t"));
  fs::create_directories(tmp.Path() / "prog/installjournal");
  fs::rename(kestrun::JournalFolder(place) / "copies", tmp.Path() / "prog/installjournal/copies");
  testsupport::WriteFileBytes(tmp.Path() / "prog/installjournal/journal.txt", journal);
  fs::remove_all(kestrun::JournalFolder(place));

  const CliRun status = Cli(At({"status"}));
  EXPECT_NE(status.out.at(0).find("Not installed"), std::string::npos) << "status reads only the game's record";
  const CliRun run = Cli(At({"uninstall"}));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.at(0), "Took over the install journal " + Prog() + "/installjournal/journal.txt into " +
                               kestrun::JournalFile(place).string() + ".");
  EXPECT_EQ(tmp.Read("game/dialog.tlk"), OriginalTable());
  EXPECT_EQ(tmp.Read("game/override/weapons.2da"), originalTable);
  EXPECT_FALSE(tmp.Exists("prog/installjournal/journal.txt")) << "taken over once";
}

// The dry run of a reinstall puts the mod back and installs it again only in its scratch copy, and says what
// the reinstall would change: the real game and program folders keep every byte, mode and time.
TEST_F(InstallRecordTest, ADryRunOfAReinstallChangesNothingReal) {
  MakeTableMod();
  ASSERT_EQ(Cli(At({"install"})).status, 0);
  const auto game = testsupport::TreeSnapshot(tmp.Path() / "game");
  const auto program = testsupport::TreeSnapshot(tmp.Path() / "prog");
  const CliRun dry = Cli(At({"install", "--dry-run", "--reinstall"}));
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(testsupport::TreeSnapshot(tmp.Path() / "game"), game);
  EXPECT_EQ(testsupport::TreeSnapshot(tmp.Path() / "prog"), program);
  std::string printed;
  for (const std::string& line : dry.out) printed += line + "\n";
  EXPECT_NE(printed.find("Restored dialog.tlk as it was before the mod."), std::string::npos) << printed;
  // Put back and installed again, the game would end as it is now.
  EXPECT_NE(printed.find("Dry run, nothing has been changed. A run would change no file."), std::string::npos)
      << printed;
}

// Every folder a command goes through, given as a link that leads out of the game folder, is refused with
// the same message by every command, and nothing outside is touched.
TEST_F(InstallRecordTest, AFolderLinkedOutOfTheGameIsRefusedByEveryCommand) {
  const struct {
    const char* folder; // below the game folder; "RECORD" stands for the mod's record folder
    bool perFile;       // refused file by file (errors, 2) rather than as a whole (3)
  } folders[] = {{".kestrun", false}, {"RECORD", false}, {"RECORD/copies", false}, {"override", true}};
  const struct {
    const char* name;
    std::vector<std::string> args;
    bool installedFirst;
    bool interrupted;
  } commands[] = {
      {"install", {"install"}, false, false},
      {"dry run", {"install", "--dry-run"}, false, false},
      {"recover", {"install", "--recover"}, true, true},
      {"uninstall", {"uninstall"}, true, false},
      {"status", {"status"}, true, false},
  };
  for (const auto& f : folders) {
    for (const auto& c : commands) {
      SCOPED_TRACE(std::string(f.folder) + " x " + c.name);
      for (const char* folder : {"prog", "game", "outside"}) fs::remove_all(tmp.Path() / folder);
      MakeTableMod();
      std::string folder = f.folder;
      if (folder.rfind("RECORD", 0) == 0) folder = ".kestrun/" + Record().ModKey + folder.substr(6);
      const fs::path inGame = tmp.Path() / "game" / folder;
      if (c.installedFirst) {
        ASSERT_EQ(Cli(At({"install"})).status, 0);
        if (c.interrupted) {
          const std::string journal = common::ReadWholeFile(kestrun::JournalFile(Record()));
          testsupport::WriteFileBytes(kestrun::JournalFile(Record()), journal.substr(0, journal.rfind("end\n")));
        }
      }
      fs::create_directories(inGame);
      fs::create_directories(tmp.Path() / "outside");
      fs::rename(inGame, tmp.Path() / "outside" / "moved");
      fs::create_directory_symlink(tmp.Path() / "outside" / "moved", inGame);
      const auto outside = testsupport::TreeSnapshot(tmp.Path() / "outside");
      const CliRun run = Cli(At(c.args));
      const bool perFile = f.perFile && std::string(c.name) != "status";
      EXPECT_EQ(run.status, perFile ? 2 : 3) << run.err;
      std::string printed = run.err;
      for (const std::string& line : run.out) printed += line + "\n";
      EXPECT_NE(printed.find("Unsafe path refused: " + inGame.string()), std::string::npos) << printed;
      EXPECT_NE(printed.find("leads out of the game folder"), std::string::npos) << printed;
      EXPECT_EQ(testsupport::TreeSnapshot(tmp.Path() / "outside"), outside);
    }
  }
}

} // namespace
