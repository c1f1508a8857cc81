// What every list keeps of the player's files (the first backup of a name, never a copy of the mod's
// own file) and where every list may read and write (inside the folders it works in, links leading
// out refused).

#include "tests/patcher_engine/EngineFixture.h"
#include "tests/support/GffBuilder.h"
#include "tests/support/SavedTables.h"
#include "tests/support/TlkBuilder.h"
#include "tests/support/TwoDABuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using enginetest::EngineTest;
using enginetest::Error;
using testsupport::TlkBuilder;
using testsupport::TwoDABuilder;

// The cost cell is the only thing that varies, so Table("player's") and Table("mod's") have the
// same shape and differ only in whose file they stand for. Row "0" is the one the lists below pick
// with RowIndex=0.
std::string Table(const std::string& cost) {
  return TwoDABuilder().Columns({"label", "cost"}).Row("0", {"a", cost}).Build();
}

// Hp starts at 7 while the GFF lists below set it to 9, so a patch that went through would alter
// the file.
std::string Creature() {
  testsupport::GffBuilder gff("UTC ");
  gff.Root().Int("Hp", 7);
  return gff.Bytes();
}

// The entries of `folder`, names only, in name order.
std::vector<std::string> EntriesOf(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // The order a directory_iterator gives is unspecified, so sorting is what lets the tests compare
  // whole listings. A leading "." sorts before letters, which puts the leftover file ahead of
  // table.2da.
  std::sort(names.begin(), names.end());
  return names;
}

class BackupAndContainmentTest : public EngineTest {
protected:
  // An installer-mode run of `lists` (after [Settings] + `settings`) on a game folder with a talk
  // table, on a fresh game and program folder. Returns the engine's failure message, "" when none.
  std::string RunInstaller(const std::string& lists, const std::string& settings = "") {
    // Rewritten on each call, so every run starts from a talk table whose single entry is "A".
    // Override files, data files and links must be in place before the call.
    WriteGame("dialog.tlk", TlkBuilder().Add("A").Build());
    try {
      // The settings text goes first so that it still falls under [Settings]; each list opens a
      // section of its own.
      NewInstaller(settings + lists).Run();
    } catch (const std::exception& failure) {
      // Only a failure that ends the run lands here. A file that is refused and skipped is shown
      // as an error while the result stays "", so tests of skipped files check both.
      return failure.what();
    }
    return "";
  }
  // Needed between cases, since files left by one would count as the player's or as backups in the
  // next. remove_all accepts a missing folder and deletes a link without following it, so
  // "outside" has to be removed by itself.
  void Reset() {
    fs::remove_all(tmp.Path() / "game");
    fs::remove_all(tmp.Path() / "prog");
    fs::remove_all(tmp.Path() / "outside");
  }
  // A sibling of "game" and "prog", so a link to it from either one leaves that folder.
  fs::path Outside() const { return tmp.Path() / "outside"; }
};

// In the last two cases the table is touched twice: the 2DA list turns cost from "player's" to
// "changed", then a later list replaces the file. A second backup would store the "changed" table,
// which the final comparison would catch.
TEST_F(BackupAndContainmentTest, TheFirstBackupOfANameIsKeptWhicheverListTakesItLater) {
  const struct {
    const char* name;
    std::string earlierBackup; // "" when none
    std::string lists;
  } cases[] = {
      {"an earlier run's backup, the install list replacing", "first run's original",
       "[InstallList]\nfiles=override\n[files]\nreplace1=table.2da\n"},
      {"the 2DA list backed it up, the install list replacing", "",
       "[2DAList]\n1=table.2da\n[table.2da]\nChangeRow0=c\n[c]\nRowIndex=0\ncost=changed\n"
       "[InstallList]\nfiles=override\n[files]\nreplace1=table.2da\n"},
      {"the 2DA list backed it up, the HACK list replacing", "",
       "[2DAList]\n1=table.2da\n[table.2da]\nChangeRow0=c\n[c]\nRowIndex=0\ncost=changed\n"
       "[HACKList]\n1=table.2da\n[table.2da]\nreplacefile=1\n0=1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    WriteGame("override/table.2da", Table("player's"));
    WriteData("table.2da", Table("mod's"));
    // This text matches neither table, so overwriting the earlier backup with the player's or the
    // mod's file would show.
    if (!c.earlierBackup.empty()) tmp.Write("prog/backup/table.2da", c.earlierBackup);
    EXPECT_EQ(RunInstaller(c.lists), "");
    EXPECT_EQ(tmp.Read("prog/backup/table.2da"), c.earlierBackup.empty() ? Table("player's") : c.earlierBackup);
  }
}

// Override starts empty in each case, so whatever a later step finds there was put there by this
// same run. The install list case spells the second step "Override" and "K.NCS", so the file must
// be recognised whatever the letter case.
TEST_F(BackupAndContainmentTest, AFileThisRunInstalledIsNeverBackedUp) {
  const struct {
    const char* name;
    std::string lists;
    std::string file;
  } cases[] = {
      {"HACK list, the same file twice with replacefile", "[HACKList]\n1=k.ncs\n2=k.ncs\n[k.ncs]\nreplacefile=1\n0=1\n",
       "k.ncs"},
      {"install list, copied then replaced",
       "[InstallList]\nfirst=override\nsecond=Override\n[first]\n1=k.ncs\n[second]\nreplace1=K.NCS\n", "k.ncs"},
      {"2DA list copied it, install list replacing",
       "[2DAList]\n1=table.2da\n[InstallList]\nfiles=override\n[files]\nreplace1=table.2da\n", "table.2da"},
      {"HACK list copied it, install list replacing",
       "[HACKList]\n1=k.ncs\n[k.ncs]\n0=1\n[InstallList]\nfiles=override\n[files]\nreplace1=k.ncs\n", "k.ncs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    WriteData("k.ncs", "NCS V1.0 mod's script");
    WriteData("table.2da", Table("mod's"));
    tmp.MakeFolder("game/override");
    EXPECT_EQ(RunInstaller(c.lists), "");
    EXPECT_TRUE(tmp.Exists("game/override/" + c.file));
    // Checking for the folder instead of one file also catches a backup kept under another name or
    // spelling.
    EXPECT_FALSE(tmp.Exists("prog/backup")) << "a backup of the mod's own copy";
  }
}

TEST_F(BackupAndContainmentTest, ABackupFolderLeadingOutOfTheProgramFolderEndsTheRunBeforeAnyChange) {
  const std::string lists = "[2DAList]\n1=table.2da\n[table.2da]\nChangeRow0=c\n[c]\nRowIndex=0\ncost=changed\n";
  const std::string leftover = ".table.2da.abcd1234.kst-partial";
  // The same link is tried with backups on and off: it ends the run in the first case and must not
  // matter in the second.
  for (const char* settings : {"", "BackupFiles=0\n"}) {
    SCOPED_TRACE(settings);
    Reset();
    tmp.Write("outside/" + leftover, "not ours to delete");
    // Creating the link does not create its parent folder, so "prog" has to exist first.
    tmp.MakeFolder("prog/kestrundata");
    fs::create_directory_symlink(Outside(), tmp.Path() / "prog/backup");
    WriteGame("override/table.2da", Table("player's"));
    const std::string failure = RunInstaller(lists, settings);
    // One comparison shows both that the leftover survived and that no backup was written through
    // the link.
    EXPECT_EQ(EntriesOf(Outside()), std::vector<std::string>{leftover});
    if (std::string(settings).empty()) {
      const std::string message =
          "Unsafe path refused: " + Prog() + "backup/ leads out of the program folder, unable to keep backup copies!";
      EXPECT_EQ(failure, message);
      // The exception carries the bare message, while the shown line adds the code. Taking the
      // last line shown also checks that nothing is reported after it.
      EXPECT_EQ(Shown().back(), Error(message + " (GEN-12)"));
      EXPECT_EQ(tmp.Read("game/override/table.2da"), Table("player's"));
    } else {
      EXPECT_EQ(failure, "") << "without backups the folder is never used";
      // The row reads as row name, label, cost, so only the cost has changed.
      EXPECT_EQ(testsupport::RowsOf(Game() + "override/table.2da"), std::vector<std::string>{"0|a|changed"});
    }
  }

  // A link that stays inside the program folder is the backup folder like any other.
  Reset();
  tmp.MakeFolder("prog/kept");
  fs::create_directory_symlink(tmp.Path() / "prog/kept", tmp.Path() / "prog/backup");
  WriteGame("override/table.2da", Table("player's"));
  EXPECT_EQ(RunInstaller(lists), "");
  // Read through the real folder, which proves the link was followed and not replaced by a new
  // folder.
  EXPECT_EQ(tmp.Read("prog/kept/table.2da"), Table("player's"));
}

TEST_F(BackupAndContainmentTest, AModsFileLeadingOutOfTheDataFolderIsNeitherReadNorInstalled) {
  const struct {
    const char* name;
    std::string file;
    std::string lists;
    // For the 2DA, GFF and TLK lists this is well-formed content, so a list that did follow the
    // link could use it, and the refusal cannot be mistaken for a parsing failure.
    std::string outsideBytes;
    bool playerHasOne; // the player's file of that name in override is to be replaced
  } cases[] = {
      {"install list", "secret.txt", "[InstallList]\nfiles=override\n[files]\n1=secret.txt\n", "private", false},
      {"install list, replacing", "secret.txt", "[InstallList]\nfiles=override\n[files]\nreplace1=secret.txt\n",
       "private", true},
      {"2DA list", "table.2da", "[2DAList]\n1=table.2da\n", Table("private"), false},
      {"GFF list", "hero.utc", "[GFFList]\n1=hero.utc\n[hero.utc]\nHp=9\n", Creature(), false},
      {"HACK list", "k.ncs", "[HACKList]\n1=k.ncs\n[k.ncs]\n0=1\n", "private script", false},
      {"HACK list, replacing", "k.ncs", "[HACKList]\n1=k.ncs\n[k.ncs]\nreplacefile=1\n0=1\n", "private script", true},
      {"TLK list", "append.tlk", "[TLKList]\nStrRef1=0\n", TlkBuilder().Add("private").Build(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    tmp.Write("outside/" + c.file, c.outsideBytes);
    tmp.MakeFolder("prog/kestrundata");
    fs::create_symlink(Outside() / c.file, tmp.Path() / "prog/kestrundata" / c.file);
    tmp.MakeFolder("game/override");
    if (c.playerHasOne) WriteGame("override/" + c.file, "player's");
    // Taken before the run, so the later comparison notices files added as well as removed; it is
    // empty unless the player has one.
    const std::vector<std::string> before = EntriesOf(Game() + "override");
    EXPECT_EQ(RunInstaller(c.lists), "");
    EXPECT_TRUE(WasShown(Error("Unsafe path refused: " + Data() + c.file +
                               " leads out of the kestrundata folder, "
                               "skipping " +
                               c.file + "...")));
    EXPECT_EQ(EntriesOf(Game() + "override"), before);
    if (c.playerHasOne) {
      // The refusal has to come before the player's file is given up for a replacement that never
      // arrives.
      EXPECT_EQ(tmp.Read("game/override/" + c.file), "player's");
    }
    // Had the TLK list read the linked file, "private" could have been appended after "A".
    EXPECT_EQ(testsupport::TextsOf(Game() + "dialog.tlk"), std::vector<std::string>{"A"});
    EXPECT_FALSE(tmp.Exists("prog/backup"));
  }

  // A data folder of another name is named by its own name.
  Reset();
  tmp.Write("outside/secret.txt", "private");
  // The ini is written by hand because this run bypasses the RunInstaller helper, so installer
  // mode has to be switched on here.
  tmp.Write("prog/Mod Files/changes.ini",
            "[Settings]\nInstallerMode=1\nLogLevel=4\n[InstallList]\nfiles=override\n[files]\n1=secret.txt\n");
  fs::create_symlink(Outside() / "secret.txt", tmp.Path() / "prog/Mod Files/secret.txt");
  tmp.MakeFolder("game/override");
  WriteGame("dialog.tlk", TlkBuilder().Add("A").Build());
  dialogs.FolderAnswers = {Game()};
  kestrun::TKestrun otherData("changes.ini", dialogs, Prog(), Prog() + "Mod Files/");
  otherData.FileHandler().SetGameLookupPlaces({});
  // Attached before Run, since the refusal is looked for in these lines afterwards.
  otherData.SetRichLog(&rich);
  otherData.Run();
  EXPECT_EQ(otherData.ErrorCount(), 1);
  EXPECT_TRUE(std::any_of(rich.Lines().begin(), rich.Lines().end(), [&](const auto& line) {
    return line.Message == "Unsafe path refused: " + Prog() +
                               "Mod Files/secret.txt leads out of the Mod Files folder, "
                               "skipping secret.txt...";
  }));
  EXPECT_FALSE(tmp.Exists("game/override/secret.txt"));

  // A link that stays inside the data folder is the mod's file like any other.
  Reset();
  WriteData("real.txt", "mod's");
  fs::create_symlink(tmp.Path() / "prog/kestrundata/real.txt", tmp.Path() / "prog/kestrundata/alias.txt");
  tmp.MakeFolder("game/override");
  EXPECT_EQ(RunInstaller("[InstallList]\nfiles=override\n[files]\n1=alias.txt\n"), "");
  // The installed file takes the link's name and the content of the file it points to.
  EXPECT_EQ(tmp.Read("game/override/alias.txt"), "mod's");
}

// Here the destination is the link, and one run sends all four lists at it. The outside folder
// already holds a table.2da, so patching or replacing through the link would alter a file that is
// not the game's.
TEST_F(BackupAndContainmentTest, AnOverrideFolderLeadingOutOfTheGameFolderIsNeverWrittenByAnyList) {
  const std::string leftover = ".table.2da.abcd1234.kst-partial";
  tmp.Write("outside/table.2da", Table("not the game's"));
  tmp.Write("outside/" + leftover, "not ours to delete");
  tmp.MakeFolder("game");
  fs::create_directory_symlink(Outside(), tmp.Path() / "game/override");
  WriteData("table.2da", Table("mod's"));
  WriteData("hero.utc", Creature());
  WriteData("k.ncs", "NCS V1.0 mod's script");
  WriteData("plain.txt", "mod's");

  EXPECT_EQ(RunInstaller("[2DAList]\n1=table.2da\n[GFFList]\n1=hero.utc\n[hero.utc]\nHp=9\n"
                         "[HACKList]\n1=k.ncs\n2=table.2da\n[k.ncs]\n0=1\n[table.2da]\nreplacefile=1\n0=1\n"
                         "[InstallList]\nfiles=override\n[files]\n1=plain.txt\n"),
            "");
  for (const char* file : {"table.2da", "hero.utc", "k.ncs", "table.2da"}) {
    EXPECT_TRUE(WasShown(
        Error("Unsafe path refused: " + Game() + "override/ leads out of the game folder, skipping " + file + "...")))
        << file;
  }
  // The install list refuses the folder as a whole, so its message names the location and not
  // plain.txt.
  EXPECT_TRUE(WasShown(Error("Invalid install location \"override\" encountered! Skipping...")));
  // The extra parentheses keep the preprocessor from splitting the macro's arguments at the comma
  // inside the braces.
  EXPECT_EQ(EntriesOf(Outside()), (std::vector<std::string>{leftover, "table.2da"}));
  EXPECT_EQ(tmp.Read("outside/table.2da"), Table("not the game's"));
  EXPECT_FALSE(tmp.Exists("prog/backup"));
}

} // namespace
