/*
 * Runs the patching engine on small game and mod folders built inside a temporary folder, then
 * checks the log lines shown and the bytes left on disk. Test bodies fill the mod's data folder
 * and the game folder first, then start a run whose instruction text is assembled from strings;
 * the engine reads both folders during the run, so setup has to come before it. Log checks compare
 * the whole install part in order, which makes an extra, missing or misplaced line fail as surely
 * as a wrong one. The file checks then confirm that what the log says was copied, replaced or
 * skipped is what happened.
 */
#include "common/FileHelpers.h"
#include "common/FileSystem.h"
#include "patcher/engine/EngineErrors.h"
#include "patcher/engine/InstallJournal.h"
#include "tests/patcher_engine/EngineFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using enginetest::Debug;
using enginetest::EngineTest;
using enginetest::Error;
using enginetest::Install;
using enginetest::Warning;

namespace fs = std::filesystem;

// Fixture for the install list. A test supplies the list sections and perhaps extra settings; the
// mod's data files and any special game files must already be written when the run starts.
class InstallListTest : public EngineTest {
protected:
  // An installer-mode run of `lists` (after [Settings] + `settings`) on a game folder with a talk
  // table and an override folder.
  void RunInstaller(const std::string& lists, const std::string& settings = "") {
    // Written on each call, after the test's own setup, so a talk table a test had put there
    // beforehand would be replaced by this text.
    WriteGame("dialog.tlk", "player's talk table");
    tmp.MakeFolder("game/override");
    // The settings go in front so that they still belong to the [Settings] section; each must end
    // with a line break, or the first list header would join the last setting's line.
    NewInstaller(settings + lists).Run();
  }
  // The shown lines from "Installing unmodified files..." up to the summary line.
  std::vector<std::string> InstallLines() const { return ShownUpToSummary(Install("Installing unmodified files...")); }
};

TEST_F(InstallListTest, FilesAreCopiedNeverOverwrittenUnlessToBeReplacedAndNeverWhenExecutableOrTalkTable) {
  WriteGame("velmor.exe", "player's exe");
  WriteGame("override/old.txt", "player's old");
  // The run replaces override/old.txt and would back it up under this same name, so a backup
  // already standing here shows whether the older one survives.
  tmp.Write("prog/backup/old.txt", "backup of an earlier run");
  for (const char* name : {"velmor.exe", "dialog.tlk", "fresh.exe", "fresh.tlk", "new.txt", "old.txt"}) {
    WriteData(name, std::string("mod's ") + name);
  }

  // A key starting with "replace" in any letter case permits overwriting; other keys only add. So
  // File1=velmor.exe is skipped because the file exists, and Replace1=velmor.exe because it is an
  // EXE. fresh.exe and fresh.tlk are not in the game yet, so both are copied, the second with a
  // plain copying line despite its replace key. The folder entry nolist has no section of its own,
  // and the list after it is still handled. The file named by Required is never created here, yet
  // the run goes on to install.
  RunInstaller(
      "[InstallList]\ngamefiles=.\\\nnolist=override\noverridefiles=Override\n"
      "[gamefiles]\nFile1=velmor.exe\nReplace1=velmor.exe\nREPLACE2=dialog.tlk\nFile2=fresh.exe\n"
      "replaceFile3=fresh.tlk\n"
      "[overridefiles]\nFile1=new.txt\nReplace1=OLD.TXT\nFile2=missing.txt\nFile3=\nFile4=..\\dialog.tlk\n",
      "Required=nothere.2da\n");

  EXPECT_EQ(dialogs.FolderTitles.size(), 1u) << "the install list asks for the game folder itself";
  EXPECT_EQ(InstallLines(),
            (std::vector<std::string>{
                Install("Installing unmodified files..."),
                Warning("A file named velmor.exe already exists in the Game folder. Skipping file..."),
                Warning("Skipping file velmor.exe, this Installer will not overwrite EXE files!"),
                Warning("Skipping file dialog.tlk, this Installer will not overwrite dialog.tlk directly."),
                Install("Copying file fresh.exe to the Game folder..."),
                Install("Copying file fresh.tlk to the Game folder..."),
                Warning("No install instructions (nolist) found for folder override."),
                Install("Copying file new.txt to the Override folder..."),
                Install("Replacing file OLD.TXT in the Override folder..."),
                Warning("Unable to copy file \"missing.txt\", file does not exist!"),
                Warning("Unable to copy file \"\", file does not exist!"),
                Error("Invalid file name \"..\\dialog.tlk\" encountered, skipping..."),
            }));
  EXPECT_EQ(tmp.Read("game/velmor.exe"), "player's exe");
  EXPECT_EQ(tmp.Read("game/dialog.tlk"), "player's talk table");
  EXPECT_EQ(tmp.Read("game/fresh.exe"), "mod's fresh.exe");
  EXPECT_EQ(tmp.Read("game/fresh.tlk"), "mod's fresh.tlk");
  EXPECT_EQ(tmp.Read("game/override/new.txt"), "mod's new.txt");
  EXPECT_EQ(tmp.Read("game/override/old.txt"), "mod's old.txt") << "found and replaced under its own name";
  EXPECT_EQ(tmp.Read("prog/backup/old.txt"), "backup of an earlier run") << "the first backup is kept";
  // On a file system that tells letter cases apart, a copy made under the list's spelling would
  // leave old.txt and OLD.TXT side by side.
  EXPECT_FALSE(tmp.Exists("game/override/OLD.TXT"));
}

// Many new files are put in place together, yet the log keeps the list's order, a name given twice
// (in another letter case) is copied once, and the journal records every file, so undo removes them.
TEST_F(InstallListTest, ManyNewFilesKeepTheListsOrderAndAreAllRecorded) {
  constexpr int kFiles = 70;
  WriteGame("override/old.txt", "player's old");
  std::string list = "[InstallList]\noverridefiles=override\n[overridefiles]\n";
  std::vector<std::string> expected = {Install("Installing unmodified files...")};
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "tex" + std::to_string(i) + ".tga";
    WriteData(name, "mod's " + name);
    list += "File" + std::to_string(i) + "=" + name + "\n";
    expected.push_back(Install("Copying file " + name + " to the override folder..."));
    // tex3.tga was listed at step 3 and may still be waiting to be put in place, so a look at the
    // disk alone could miss that TEX3.TGA names the same file.
    if (i == 20) {
      list += "Again=TEX3.TGA\n";
      expected.push_back(Warning("A file named TEX3.TGA already exists in the override folder. Skipping file..."));
    }
    // A warning and a replacement land in the middle of the new files, so their lines have to come
    // after tex40.tga and before tex41.tga even if the copies around them are done in groups.
    if (i == 40) {
      list += "Missing=missing.tga\nReplaceOld=old.txt\n";
      expected.push_back(Warning("Unable to copy file \"missing.tga\", file does not exist!"));
      expected.push_back(Install("Replacing file old.txt in the override folder..."));
    }
  }
  WriteData("old.txt", "mod's old.txt");

  RunInstaller(list);

  EXPECT_EQ(InstallLines(), expected);
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "tex" + std::to_string(i) + ".tga";
    EXPECT_EQ(tmp.Read("game/override/" + name), "mod's " + name);
  }
  EXPECT_FALSE(tmp.Exists("game/override/TEX3.TGA"));
  const kestrun::TInstallJournal journal = kestrun::TInstallJournal::Load(engine_->RecordPlace());
  ASSERT_EQ(journal.Runs().size(), 1u);
  // 70 new files and the replaced old.txt make 71 changes; the repeated and the missing name add
  // none. The braces compile only because kFiles is a constant, as a run-time int would be a
  // narrowing conversion.
  EXPECT_EQ(journal.Runs()[0].Changes.size(), size_t{kFiles + 1});
  const kestrun::TUndoReport undo = kestrun::UndoJournal(engine_->RecordPlace(), kestrun::TUndoOptions{});
  EXPECT_EQ(undo.Failures + undo.Conflicts, 0);
  for (int i = 0; i < kFiles; ++i) EXPECT_FALSE(tmp.Exists("game/override/tex" + std::to_string(i) + ".tga"));
  EXPECT_EQ(tmp.Read("game/override/old.txt"), "player's old");
}

TEST_F(InstallListTest, ADestinationOutsideTheGameFolderOrNotAnExistingFolderIsRefused) {
  WriteData("new.txt", "mod's new.txt");
  tmp.MakeFolder("outside");
  tmp.MakeFolder("game/override/sub");
  // The remover refuses a path holding ":" (a drive or stream on the players' other system), so the
  // patcher must never install into one: what one program puts in, the other can take out.
  tmp.MakeFolder("game/sub:dir");
  fs::create_directory_symlink(tmp.Path() / "outside", tmp.Path() / "game/leadsout");
  fs::create_directory_symlink(tmp.Path() / "game/override", tmp.Path() / "game/staysin");
  // The game's install record is written by installs alone, never as a list's destination.
  tmp.MakeFolder("game/.kestrun");
  fs::create_directory_symlink(tmp.Path() / "game/.kestrun", tmp.Path() / "game/records");
  // Form matters as well as where the path leads: "override\sub\.." and the absolute path of the
  // override folder both end inside the game folder and are still refused. Links are judged by
  // their target, so "leadsout" and "records" fail here while "staysin" is accepted below.
  const std::vector<std::string> refused = {
      "",
      "nowhere",
      "..\\outside",
      "override/../../outside",
      "override\\sub\\..",
      "C:\\x",
      "\\override",
      "/override",
      Game() + "override",
      "leadsout",
      "dialog.tlk",
      "sub:dir",
      ".kestrun",
      ".KESTRUN",
      "records",
  };
  std::string installList = "[InstallList]\n";
  std::string sections;
  // Each refused folder gets a section naming a file that exists, so only the destination can be
  // the reason nothing is copied. The sections are gathered apart because the folder entries must
  // stay together under the one [InstallList] header.
  for (size_t i = 0; i < refused.size(); ++i) {
    installList += "bad" + std::to_string(i) + "=" + refused[i] + "\n";
    sections += "[bad" + std::to_string(i) + "]\nFile=new.txt\n";
  }
  installList += "good1=staysin\ngood2=OVERRIDE/Sub\n[good1]\nFile=new.txt\n[good2]\nFile=new.txt\n";

  RunInstaller(installList + sections);
  std::vector<std::string> expected = {Install("Installing unmodified files...")};
  for (const std::string& destination : refused) {
    expected.push_back(Error("Invalid install location \"" + destination + "\" encountered! Skipping..."));
  }
  expected.push_back(Install("Copying file new.txt to the staysin folder..."));
  expected.push_back(Install("Copying file new.txt to the OVERRIDE/Sub folder..."));
  EXPECT_EQ(InstallLines(), expected);
  EXPECT_FALSE(tmp.Exists("outside/new.txt"));
  EXPECT_FALSE(tmp.Exists("game/new.txt"));
  // staysin is a link to override, so its copy turns up here, and OVERRIDE/Sub finds the existing
  // override/sub despite its letter case.
  EXPECT_EQ(tmp.Read("game/override/new.txt"), "mod's new.txt");
  EXPECT_EQ(tmp.Read("game/override/sub/new.txt"), "mod's new.txt");
}

TEST_F(InstallListTest, WithoutBackupsAReplacedFileIsOverwrittenAndALinkIsReplacedNotWrittenThrough) {
  WriteData("old.txt", "mod's old");
  WriteData("linked.txt", "mod's linked");
  WriteGame("override/old.txt", "player's old");
  // Makes the player's file read-only; the run must replace it anyway and leave a writable one.
  fs::permissions(tmp.Path() / "game/override/old.txt", fs::perms::owner_write, fs::perm_options::remove);
  tmp.Write("outside/secret.txt", "not the game's");
  fs::create_symlink(tmp.Path() / "outside/secret.txt", tmp.Path() / "game/override/linked.txt");

  RunInstaller("[InstallList]\nfiles=override\n[files]\nreplace1=old.txt\nreplace2=linked.txt\n", "BackupFiles=0\n");
  EXPECT_EQ(tmp.Read("game/override/old.txt"), "mod's old");
  EXPECT_FALSE(common::IsReadOnly(tmp.Path() / "game/override/old.txt"));
  EXPECT_EQ(tmp.Read("game/override/linked.txt"), "mod's linked");
  EXPECT_FALSE(fs::is_symlink(tmp.Path() / "game/override/linked.txt"));
  EXPECT_EQ(tmp.Read("outside/secret.txt"), "not the game's");
  EXPECT_FALSE(tmp.Exists("prog/backup"));
  // The two entries are old.txt and linked.txt. Counting the folder catches a leftover whatever
  // its name; the empty braces stand for the end iterator.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.Path() / "game/override"), {}), 2) << "no temporaries left";
}

TEST_F(InstallListTest, FilesWithNamesUpToTheSystemsLimitAreInstalledReplacedAndBackedUp) {
  // The names are 254 and 251 bytes long, close to the usual limit of 255. A temporary that
  // wrapped the full name as ".name.abcd1234.kst-partial" would add 22 bytes, giving 276 and 273,
  // and could not be created.
  const std::string fresh = std::string(250, 'f') + ".txt";
  const std::string old = std::string(251, 'o');
  WriteData(fresh, "mod's fresh");
  WriteData(old, "mod's old");
  WriteGame("override/" + old, "player's old");
  RunInstaller("[InstallList]\nfiles=override\n[files]\n1=" + fresh + "\nreplace2=" + old + "\n");
  EXPECT_EQ(tmp.Read("game/override/" + fresh), "mod's fresh");
  EXPECT_EQ(tmp.Read("game/override/" + old), "mod's old");
  EXPECT_EQ(tmp.Read("prog/backup/" + old), "player's old");
  EXPECT_EQ(Shown().back(), " [STATUS] \tDone. All changes have been applied.");
}

// The host's file system, but a replacement of the file named `refused` fails with the engine's own
// failure, as when another run takes the folder.
class TRefusingFileSystem : public common::THostFileSystem {
public:
  explicit TRefusingFileSystem(std::string refused) : refused_(std::move(refused)) {}

protected:
  std::unique_ptr<common::TFileReplacement> MakeReplacement(const fs::path& target,
                                                            const common::TReplacementHint* hint) override {
    // Throws before the host's replacement is made, so the refused file leaves nothing behind.
    // Only the last part of the path is compared, letter case included, and the exception carries
    // the target's folder, which the test uses to rebuild the message.
    if (target.filename() == refused_) throw kestrun::EFolderInUse(target.parent_path().string());
    return THostFileSystem::MakeReplacement(target, hint);
  }

private:
  std::string refused_;
};

// New files waiting to be copied together are neither put in place nor logged when a later copy
// fails: the failure's line is the list's last, and nothing the log does not name is in the game.
TEST_F(InstallListTest, ACopyThatFailsEndsTheListWithItsLineAndNoWaitingCopyIsPlaced) {
  // a.txt and b.txt come before the refused file and d.txt after it, so the test covers copies
  // already waiting as well as one not yet reached.
  for (const char* name : {"a.txt", "b.txt", "refused.txt", "d.txt"}) WriteData(name, std::string("mod's ") + name);
  WriteGame("dialog.tlk", "player's talk table");
  tmp.MakeFolder("game/override");
  TRefusingFileSystem files("refused.txt");
  kestrun::TKestrun& engine =
      NewInstaller("[InstallList]\nfiles=override\n[files]\nA=a.txt\nB=b.txt\nR=refused.txt\nD=d.txt\n");
  engine.UseFileSystem(files);

  EXPECT_THROW(engine.Run(), kestrun::EFolderInUse);

  // Taking the text from the exception itself keeps the test independent of its wording; the
  // engine adds the code in brackets when it logs the line.
  const std::string inUse = kestrun::EFolderInUse(Game() + "override").what();
  EXPECT_EQ(InstallLines(),
            (std::vector<std::string>{Install("Installing unmodified files..."), Error(inUse + " (GEN-13)")}));
  for (const char* name : {"a.txt", "b.txt", "refused.txt", "d.txt"}) {
    EXPECT_FALSE(tmp.Exists(std::string("game/override/") + name)) << name;
  }
  // The failure is both logged and thrown out of Run, but counts as one error.
  EXPECT_EQ(engine.ErrorCount(), 1);
}

// The data file exists and the list is valid, so the silence comes from the mode alone. Not even
// the list's heading is shown, and the player is not asked for a game folder.
TEST_F(InstallListTest, InPatcherModeTheListIsIgnoredWithoutALine) {
  WriteIni("[Settings]\nLogLevel=4\n[InstallList]\nfiles=override\n[files]\nFile=new.txt\n");
  WriteData("new.txt", "mod's new.txt");
  WriteGame("dialog.tlk", "talk");
  NewEngine().Run();
  EXPECT_TRUE(InstallLines().empty());
  EXPECT_TRUE(dialogs.FolderTitles.empty());
  EXPECT_EQ(Shown().back(), " [STATUS] \tDone. All changes have been applied.");
}

} // namespace
