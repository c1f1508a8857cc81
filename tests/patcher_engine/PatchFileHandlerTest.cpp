/*
 * Asks a TPatchFileHandler for files by name and checks which path it settles on, what it copies
 * and backs up, what it logs and with which code it aborts. A test writes an INI and some files
 * into a temporary tree, queues answers for the scripted dialogs and takes a handler from a new
 * engine. LocateFile has to come first: it sets the current file that GetFilePath and MakeBackup
 * then work on. In installer mode talk tables are changed in the game folder and other files in
 * its override folder, while patcher mode changes the picked file where it lies.
 */
#include "patcher/engine/UPatchFileHandler.h"

#include "common/AtomicFile.h"
#include "common/FileHelpers.h"
#include "common/FolderLocks.h"
#include "tests/patcher_engine/EngineFixture.h"
#include "tests/support/SteamTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using enginetest::EngineTest;
using enginetest::Error;
using enginetest::Install;
using enginetest::Warning;
using kestrun::EAbort;
using kestrun::pfkBinary;
using kestrun::pfkGFF;
using kestrun::pfkTLK;
using kestrun::pfkTwoDA;
using kestrun::TPatchFileHandler;

// Each call of a helper makes a new engine, so a test that loops over cases takes a new reference
// per case.
class LocatorTest : public EngineTest {
protected:
  // An engine in installer mode (plus `settings`) whose folder picker answers with the game folder.
  TPatchFileHandler& Installer(const std::string& settings = "") {
    // `settings` continues the [Settings] section, so callers pass whole "Key=value\n" lines.
    // Level 4 lets debug lines through too, which several tests look for.
    WriteIni("[Settings]\nInstallerMode=1\nLogLevel=4\n" + settings);
    // Without a talk table the folder would be refused, with code 7 from LocateFile or 11 from
    // GetGameFolder.
    WriteGame("dialog.tlk", "talk");
    // This assignment replaces the queued answers, so a test that wants another pick has to set
    // its own after calling Installer().
    dialogs.FolderAnswers = {tmp.Text() + "game"};
    return NewEngine().FileHandler();
  }
  TPatchFileHandler& Patcher() {
    // Leaving out InstallerMode gives the mode in which the user is asked for each file instead of
    // for a game folder.
    WriteIni("[Settings]\nLogLevel=4\n");
    return NewEngine().FileHandler();
  }
};

// Expects `call` to raise EAbort with this code and message.
template <typename Call>
void ExpectAbort(Call call, int32_t code, const std::string& message) {
  // ADD_FAILURE does not throw, so a call that returns normally is reported and the test goes on.
  // An exception of another type is not caught here and fails the whole test.
  try {
    call();
    ADD_FAILURE() << "no EAbort " << code;
  } catch (const EAbort& e) {
    EXPECT_EQ(e.Code(), code);
    EXPECT_EQ(std::string(e.what()), message);
  }
}

// The same three picks go through both entry points, which tell them apart by code: no folder or
// one that does not exist gives 6 from LocateFile and 10 from GetGameFolder, a folder without
// dialog.tlk gives 7 and 11.
TEST_F(LocatorTest, InstallerModeRefusesAMissingOrUnfitGameFolder) {
  const std::string nowhere = tmp.Text() + "nowhere";
  tmp.MakeFolder("empty");
  const struct {
    // An empty list leaves the picker without an answer, as if it had been cancelled.
    std::vector<std::string> picked;
    bool viaGetGameFolder;
    int32_t code;
    const char* message;
  } cases[] = {
      {{}, false, 6, "Error! Invalid game folder specified!"},
      {{nowhere}, false, 6, "Error! Invalid game folder specified!"},
      {{tmp.Text() + "empty"}, false, 7, "Error! Invalid game folder specified, dialog.tlk file not found!"},
      {{}, true, 10, "Error! Invalid game directory specified!"},
      {{nowhere}, true, 10, "Error! Invalid game directory specified!"},
      {{tmp.Text() + "empty"}, true, 11, "Error! Invalid game folder specified, dialog.tlk file not found!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    TPatchFileHandler& locator = Installer();
    // This has to follow Installer(), which queues the good game folder itself.
    dialogs.FolderAnswers = {c.picked.begin(), c.picked.end()};
    if (c.viaGetGameFolder) {
      ExpectAbort([&] { locator.GetGameFolder(); }, c.code, c.message);
    } else {
      ExpectAbort([&] { locator.LocateFile("dialog.tlk", pfkTLK, false); }, c.code, c.message);
    }
    // The picker was shown before the refusal, whichever entry point was used.
    EXPECT_EQ(dialogs.FolderTitles.back(), "Please select the folder where your game is installed.");
  }
}

// Both calls share one choice: GetGameFolder opens the picker, and LocateFile then uses the stored
// folder, so a single title is recorded.
TEST_F(LocatorTest, TheGameFolderIsChosenOnceAndAnnounced) {
  TPatchFileHandler& locator = Installer();
  EXPECT_EQ(locator.GetGameFolder(), tmp.Path() / "game");
  EXPECT_TRUE(locator.LocateFile("dialog.tlk", pfkTLK, false));
  EXPECT_EQ(locator.GetFilePath(), Game() + "dialog.tlk");
  EXPECT_EQ(dialogs.FolderTitles.size(), 1u);
  EXPECT_TRUE(WasShown(enginetest::Debug("Install path set to " + Game() + ".")));
}

// The folder found in the Steam libraries (here the first game in a second library, the second game in the
// client's own) is the picker's first answer, whatever "LookupGameFolder" says, and nothing more: the picked
// folder is checked as every other. Only a mod that asks for the lookup has it logged.
TEST_F(LocatorTest, TheGameFolderLookupOnlyPreFillsThePicker) {
  const std::filesystem::path steam = tmp.Path() / "steam";
  const std::filesystem::path library = tmp.Path() / "disk2";
  testsupport::WriteSteamFolder(steam, {library});
  const std::string first = testsupport::InstallSteamApp(library, common::kFirstGameSteamApp, "Velmor").string();
  const std::string second = testsupport::InstallSteamApp(steam, common::kSecondGameSteamApp, "Velmor II").string();
  const std::string found = "Game folder found in the Steam library ";
  // Without LookupGameNumber the first game is looked for. Number 3 names no game, so the picker
  // opens without a start folder. An empty `line` means that the case has no log line to look for.
  const struct {
    const char* settings;
    std::string startFolder, foundWhere, line;
  } cases[] = {
      {"LookupGameFolder=1\n", first, "the Steam library " + library.string(),
       enginetest::Debug(found + library.string() + ": " + first)},
      {"LookupGameFolder=1\nLookupGameNumber=2\n", second, "the Steam library " + steam.string(),
       enginetest::Debug(found + steam.string() + ": " + second)},
      {"LookupGameNumber=2\n", second, "the Steam library " + steam.string(), ""},
      {"LookupGameFolder=1\nLookupGameNumber=3\n", "", "",
       Warning("LookupGameNumber 3 names no game (1 or 2), the game folder is not looked for.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    TPatchFileHandler& locator = Installer(c.settings);
    // The places must be set before GetGameFolder, which does the lookup as it opens the picker.
    // Naming them here keeps the result independent of what is installed on the machine running
    // the test.
    locator.SetGameLookupPlaces(
        {.SteamFolders = {steam}, .WinePrefix = tmp.Path() / "no-prefix", .PrefixFolders = {}, .RememberedFile = {}});
    // The result is the folder queued by Installer(), not the one found: the find is an offer that
    // the answer overrides.
    EXPECT_EQ(locator.GetGameFolder(), tmp.Path() / "game");
    // An ASSERT, because the lines below index the first request.
    ASSERT_EQ(dialogs.FolderRequests.size(), 1u);
    EXPECT_EQ(dialogs.FolderRequests[0].Title, "Please select the folder where your game is installed.");
    EXPECT_EQ(dialogs.FolderRequests[0].StartFolder, c.startFolder);
    EXPECT_EQ(dialogs.FolderRequests[0].FoundWhere, c.foundWhere);
    EXPECT_TRUE(c.line.empty() || WasShown(c.line)) << c.line;
    // Requests add up in `dialogs`, so without this reset the next case would count two of them.
    dialogs = {};
  }

  // A found folder without a talk table, taken as it is offered, is refused as a picked one is.
  std::filesystem::remove(std::filesystem::path(first) / "dialog.tlk");
  TPatchFileHandler& locator = Installer("LookupGameFolder=1\n");
  locator.SetGameLookupPlaces({.SteamFolders = {steam}, .WinePrefix = {}, .PrefixFolders = {}, .RememberedFile = {}});
  // Answering with the found folder plays a user who accepts the suggestion. Its dialog.tlk was
  // removed above, so the usual check ends in code 7.
  dialogs.FolderAnswers = {first};
  ExpectAbort([&] { locator.LocateFile("dialog.tlk", pfkTLK, false); }, 7,
              "Error! Invalid game folder specified, dialog.tlk file not found!");
}

TEST_F(LocatorTest, RequiredFileMustBeInOverrideWhenLocateFileChoosesTheGameFolder) {
  const struct {
    const char* settings;
    bool present;
    const char* message; // empty: no failure
  } cases[] = {
      {"Required=needed.2da\n", false, "Cannot locate required file needed.2da, unable to continue with install!"},
      {"Required=needed.2da\nRequiredMsg=Install the base mod first.\n", false, "Install the base mod first."},
      {"Required=needed.2da\n", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    TPatchFileHandler& locator = Installer(c.settings);
    // The tree is kept between the cases, so the one that needs the file comes last. Both
    // "Override" and "NEEDED.2da" differ in letter case from what is looked for and must still
    // match.
    if (c.present) WriteGame("Override/NEEDED.2da", "x");
    if (std::string(c.message).empty()) {
      EXPECT_TRUE(locator.LocateFile("dialog.tlk", pfkTLK, false));
    } else {
      ExpectAbort([&] { locator.LocateFile("dialog.tlk", pfkTLK, false); }, 99, c.message);
    }
  }
  // GetGameFolder (the install list alone) does not test it.
  TPatchFileHandler& locator = Installer("Required=absent.2da\n");
  // Another name is used because needed.2da exists by now. If GetGameFolder tested for the file,
  // it would throw here.
  EXPECT_EQ(locator.GetGameFolder(), tmp.Path() / "game");
}

TEST_F(LocatorTest, TalkTablesAreChangedInPlaceInTheGameFolder) {
  TPatchFileHandler& locator = Installer();
  WriteGame("DialogF.TLK", "female");
  EXPECT_TRUE(locator.LocateFile("dialogf.tlk", pfkTLK, false));
  EXPECT_EQ(locator.GetFilePath(), Game() + "DialogF.TLK") << "found without regard to letter case";
  // Locating a file that was already in the game marks it for a backup, but the copy itself waits
  // for MakeBackup.
  EXPECT_TRUE(locator.BackupPending());
  // A talk table missing from the game folder aborts with 8, whereas a missing 2DA file is first
  // asked for and aborts with 9.
  ExpectAbort([&] { locator.LocateFile("other.tlk", pfkTLK, false); }, 8,
              "Error! Unable to locate file to patch, \"other.tlk\" file not found!");
}

TEST_F(LocatorTest, APlayersOverrideCopyIsPreferredAndBackedUpOnce) {
  TPatchFileHandler& locator = Installer();
  WriteGame("override/Spells.2DA", "player's");
  WriteData("spells.2da", "mod's");

  ASSERT_TRUE(locator.LocateFile("spells.2da", pfkTwoDA, false));
  // The path keeps the spelling found on disk, while the log line below uses the name as listed.
  EXPECT_EQ(locator.GetFilePath(), Game() + "override/Spells.2DA");
  EXPECT_TRUE(WasShown(Install("Modifying file \"spells.2da\" found in Override folder...")));
  // The result tells whether a copy was made: true here, false on the second round below.
  EXPECT_TRUE(locator.MakeBackup());
  EXPECT_EQ(tmp.Read("prog/backup/Spells.2DA"), "player's");

  // Listed again after the first change was saved: changed further, its backup stays the original.
  common::AtomicFile::WriteWholeFile(Game() + "override/Spells.2DA", "changed once");
  ASSERT_TRUE(locator.LocateFile("spells.2da", pfkTwoDA, false));
  // A second copy would overwrite the original with "changed once", and the player's content would
  // be lost.
  EXPECT_FALSE(locator.MakeBackup());
  EXPECT_EQ(tmp.Read("prog/backup/Spells.2DA"), "player's");
  // The second LocateFile must not fetch the mod's copy again, or the first change would be
  // undone.
  EXPECT_EQ(tmp.Read("game/override/Spells.2DA"), "changed once");
}

TEST_F(LocatorTest, TheModsOwnCopyIsCopiedIntoANewOverrideFolderAndNeverBackedUp) {
  TPatchFileHandler& locator = Installer();
  WriteData("Item.UTI", "mod's");

  // Installer() makes no override folder, so this call has to create it. The source "Item.UTI" is
  // found despite its letter case, and the copy takes the listed spelling "item.uti".
  ASSERT_TRUE(locator.LocateFile("item.uti", pfkGFF, false));
  EXPECT_TRUE(WasShown(Install("No Override folder found, creating it at " + Game() + "override/.")));
  EXPECT_TRUE(WasShown(Install("Copying file \"item.uti\" to Override folder...")));
  EXPECT_EQ(locator.GetFilePath(), Game() + "override/item.uti");
  EXPECT_EQ(tmp.Read("game/override/item.uti"), "mod's");
  // There was no player's file before, so there is nothing to preserve and no backup is made.
  EXPECT_FALSE(locator.MakeBackup());

  // Listed a second time in the same run: what is in override is still the mod's copy.
  ASSERT_TRUE(locator.LocateFile("item.uti", pfkGFF, false));
  EXPECT_FALSE(locator.MakeBackup());
  EXPECT_FALSE(tmp.Exists("prog/backup/item.uti"));
}

TEST_F(LocatorTest, AFileFoundNowhereIsAskedForAndCopiedUnderTheListedName) {
  TPatchFileHandler& locator = Installer();
  tmp.Write("elsewhere/picked.2da", "user's");
  // Only one answer is queued: it serves feats.2da, and the later request for skills.2da finds
  // none.
  dialogs.OpenFileAnswers = {tmp.Text() + "elsewhere/picked.2da"};

  ASSERT_TRUE(locator.LocateFile("feats.2da", pfkTwoDA, false));
  EXPECT_TRUE(
      WasShown(enginetest::Debug("No file blueprint found in kestrundata folder, asking for file location...")));
  EXPECT_EQ(tmp.Read("game/override/feats.2da"), "user's");
  EXPECT_TRUE(locator.MakeBackup()) << "the user's own file is backed up";

  // In installer mode an unanswered request aborts the run with 9. In patcher mode the same cancel
  // only makes LocateFile return false.
  ExpectAbort([&] { locator.LocateFile("skills.2da", pfkTwoDA, false); }, 9,
              "Error! Unable to locate file to patch, \"skills.2da\" file not found!");
}

// The last argument of LocateFile asks for replacement. For binaries the return value tells
// whether a file was put in place, so a skipped or missing one gives false instead of an abort.
TEST_F(LocatorTest, BinaryFilesAreCopiedOnlyWhenOverrideDoesNotHoldThemUnlessReplaced) {
  TPatchFileHandler& locator = Installer();
  WriteData("k_hook.ncs", "mod's");
  WriteGame("override/k_old.ncs", "player's");
  WriteData("k_old.ncs", "mod's new");

  EXPECT_TRUE(locator.LocateFile("k_hook.ncs", pfkBinary, false));
  EXPECT_TRUE(WasShown(Install("Copying file k_hook.ncs to Override folder...")));
  EXPECT_FALSE(locator.MakeBackup());

  // Without replacement the player's file stays and a warning is logged, although the mod brings
  // its own version.
  EXPECT_FALSE(locator.LocateFile("k_old.ncs", pfkBinary, false));
  EXPECT_TRUE(WasShown(Warning("A file named \"k_old.ncs\" already exists in the Override folder. Skipping...")));
  EXPECT_FALSE(locator.LocateFile("absent.ncs", pfkBinary, false));
  EXPECT_TRUE(WasShown(Error("Unable to locate file \"absent.ncs\" to install, skipping...")));

  EXPECT_TRUE(locator.LocateFile("k_old.ncs", pfkBinary, true));
  EXPECT_TRUE(WasShown(Install("Updating and replacing file k_old.ncs in Override folder...")));
  EXPECT_EQ(tmp.Read("game/override/k_old.ncs"), "mod's new");
  // The backup exists without a call to MakeBackup: replacing overwrites the player's file inside
  // LocateFile, so the copy has to be made there first. That is why MakeBackup has nothing left to
  // do afterwards.
  EXPECT_EQ(tmp.Read("prog/backup/k_old.ncs"), "player's");
  EXPECT_FALSE(locator.MakeBackup());
  EXPECT_FALSE(locator.LocateFile("absent.ncs", pfkBinary, true));
}

TEST_F(LocatorTest, ReplacingKeepsTheFirstBackupAndMakesTheNewFileWritable) {
  TPatchFileHandler& locator = Installer();
  WriteGame("override/k_old.ncs", "player's");
  // Taking away the owner's write permission makes the player's file read-only, and the
  // replacement must work all the same.
  std::filesystem::permissions(Game() + "override/k_old.ncs", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  WriteData("k_old.ncs", "mod's new");
  // A backup already in the folder holds the older state, so "player's" must not be written over
  // it.
  tmp.Write("prog/backup/k_old.ncs", "first backup");

  EXPECT_TRUE(locator.LocateFile("k_old.ncs", pfkBinary, true));
  EXPECT_TRUE(WasShown(Install("Updating and replacing file k_old.ncs in Override folder...")));
  EXPECT_EQ(tmp.Read("prog/backup/k_old.ncs"), "first backup");
  EXPECT_EQ(tmp.Read("game/override/k_old.ncs"), "mod's new");
  // The new file must not take over the read-only state of the old one, since later steps may have
  // to write to it.
  EXPECT_FALSE(common::IsReadOnly(Game() + "override/k_old.ncs"));
}

TEST_F(LocatorTest, BackupsFollowTheBackupFilesSetting) {
  TPatchFileHandler& locator = Installer("BackupFiles=0\n");
  WriteGame("override/a.2da", "player's");
  ASSERT_TRUE(locator.LocateFile("a.2da", pfkTwoDA, false));
  EXPECT_FALSE(locator.MakeBackup());
  // With the setting off not even the backup folder is created.
  EXPECT_FALSE(tmp.Exists("prog/backup"));
}

// The expected extension is the name's own in lower case ("sword.UTI" gives "uti"), while the
// title and the file name keep the listed spelling. A GFF type without a label of its own, such as
// ifo, falls back to "All files" but still filters by its extension.
TEST_F(LocatorTest, PatcherModeAsksForEveryFileWithItsKindsFilterAndTitle) {
  const struct {
    const char* name;
    kestrun::TPatchFileKind kind;
    const char* ext;
    const char* filter;
    const char* title;
  } cases[] = {
      {"dialog.tlk", pfkTLK, "tlk", "TLK file|*.tlk", "Please select your dialog.tlk file."},
      {"spells.2da", pfkTwoDA, "2da", "2DA file|*.2da", "Please select your spells.2da file."},
      {"sword.UTI", pfkGFF, "uti", "Item (*.uti)|*.uti", "Please select your sword.UTI file."},
      {"guard.utc", pfkGFF, "utc", "Creature (*.utc)|*.utc", "Please select your guard.utc file."},
      {"shop.utm", pfkGFF, "utm", "Store (*.utm)|*.utm", "Please select your shop.utm file."},
      {"chest.utp", pfkGFF, "utp", "Placeable (*.utp)|*.utp", "Please select your chest.utp file."},
      {"talk.dlg", pfkGFF, "dlg", "Dialog (*.dlg)|*.dlg", "Please select your talk.dlg file."},
      {"data.gff", pfkGFF, "gff", "GFF file (*.gff)|*.gff", "Please select your data.gff file."},
      {"module.ifo", pfkGFF, "ifo", "All files (*.*)|*.ifo", "Please select your module.ifo file."},
      {"k_hook.ncs", pfkBinary, "ncs", "NCS File (*.ncs)|*.ncs",
       "Please select the k_hook.ncs file that came with this Mod."},
  };
  TPatchFileHandler& locator = Patcher();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No answers are queued, so each request is recorded and then counts as cancelled, which gives
    // false without an abort.
    EXPECT_FALSE(locator.LocateFile(c.name, c.kind, false)) << "cancelled";
    const kestrun::TOpenFileRequest& request = dialogs.OpenFileRequests.back();
    EXPECT_EQ(request.FileName, c.name);
    EXPECT_EQ(request.DefaultExt, c.ext);
    EXPECT_EQ(request.Filter, c.filter);
    EXPECT_EQ(request.Title, c.title);
  }
  EXPECT_TRUE(dialogs.FolderTitles.empty());
}

TEST_F(LocatorTest, PatcherModeChangesThePickedFileWhereItLies) {
  TPatchFileHandler& locator = Patcher();
  const std::string picked = tmp.Write("mine/My Spells.2da", "x").string();
  // The answers are used up in order, one per LocateFile: an existing file, a missing one, and a
  // folder without a file name.
  dialogs.OpenFileAnswers = {picked, tmp.Text() + "mine/missing.2da", tmp.Text() + "mine/"};

  ASSERT_TRUE(locator.LocateFile("spells.2da", pfkTwoDA, false));
  // The picked name takes the place of the listed one, and the backup is named after it too.
  EXPECT_EQ(locator.FileName(), "My Spells.2da");
  EXPECT_EQ(locator.FileFolder(), tmp.Path() / "mine");
  EXPECT_EQ(locator.GetFilePath(), picked);
  EXPECT_TRUE(locator.MakeBackup());
  EXPECT_EQ(tmp.Read("prog/backup/My Spells.2da"), "x");

  // LocateFile accepts the answer without testing that the file exists. GetFilePath does that and
  // aborts with 5.
  ASSERT_TRUE(locator.LocateFile("spells.2da", pfkTwoDA, false));
  ExpectAbort([&] { locator.GetFilePath(); }, 5,
              "Error! File \"" + tmp.Text() + "mine/missing.2da\" set to be patched does not exist!");
  ASSERT_TRUE(locator.LocateFile("spells.2da", pfkTwoDA, false));
  // The answer ends in a slash, so the folder is set but the file name is empty, which is code 4.
  ExpectAbort([&] { locator.GetFilePath(); }, 4, "Error! No file to install is specified!");
}

TEST_F(LocatorTest, GetFilePathBeforeAnyFileWasLocatedHasNoFolder) {
  TPatchFileHandler& locator = Patcher();
  // The codes tell what is lacking: 3 the folder, 4 the file name, 5 the file itself.
  ExpectAbort([&] { locator.GetFilePath(); }, 3, "Error! No install path has been set!");
}

TEST_F(LocatorTest, NamesThatAreNotPlainFileNamesAreRefusedBeforeAnyFileIsTouched) {
  TPatchFileHandler& locator = Installer();
  tmp.Write("outside.2da", "not ours");
  // Both kinds of slash, an absolute path, a drive prefix and the two dot names are covered.
  // Backslash and colon are refused even where the file system would allow them in a name.
  for (const std::string name : {"../outside.2da", "..\\outside.2da", "/etc/passwd", "C:spells.2da", "..", "."}) {
    SCOPED_TRACE(name);
    // A bad name costs only its own entry: an error line and false, no abort.
    EXPECT_FALSE(locator.LocateFile(name, pfkTwoDA, false));
    EXPECT_TRUE(WasShown(Error("Invalid file name \"" + name + "\" encountered, skipping...")));
  }
  EXPECT_TRUE(dialogs.OpenFileRequests.empty());
  EXPECT_FALSE(tmp.Exists("game/override")) << "refused before the game folder was touched";

  kestrun::TKestrun& engine = *engine_;
  EXPECT_FALSE(engine.Context().CheckListFileName("sub/spells.2da"));
  EXPECT_TRUE(engine.Context().CheckListFileName("spells.2da"));
  // An empty name passes this check, so a caller has to deal with it separately.
  EXPECT_TRUE(engine.Context().CheckListFileName("")) << "empty names have their own messages in the lists";
}

TEST_F(LocatorTest, StaleTemporariesOfAKilledRunAreRemovedFromTheFoldersTheRunTouches) {
  TPatchFileHandler& locator = Installer();
  // The leftovers have the form ".name.token.kst-partial". One is put in the game folder and one
  // in override, because locating a single override file must clear both.
  WriteGame(".dialog.tlk.abcd1234.kst-partial", "half");
  WriteGame("override/.a.2da.abcd1234.kst-partial", "half");
  WriteGame("override/a.2da", "player's");
  ASSERT_TRUE(locator.LocateFile("a.2da", pfkTwoDA, false));
  EXPECT_FALSE(tmp.Exists("game/.dialog.tlk.abcd1234.kst-partial"));
  EXPECT_FALSE(tmp.Exists("game/override/.a.2da.abcd1234.kst-partial"));
  // The real file next to the leftover stays, although the leftover's name contains its name.
  EXPECT_TRUE(tmp.Exists("game/override/a.2da"));
}

TEST_F(LocatorTest, AFolderAnotherRunWorksInIsRefusedBeforeAnythingInItIsTouched) {
  WriteGame(".a.2da.abcd1234.kst-partial", "the other run's file in progress");
  WriteGame("a.2da", "player's");
  // The lock is held until the end of the test, so both modes below run into it. It works only
  // because it uses the same lock file name as the engine.
  common::FolderLocks otherRun(kestrun::kRunLockFileName);
  ASSERT_TRUE(otherRun.Acquire(tmp.Path() / "game"));
  const std::string refusal =
      "Error! Another run of Kestrun or Unweave is working in " + Game() + ", wait until it has finished!";

  TPatchFileHandler& installer = Installer();
  ExpectAbort([&] { installer.LocateFile("a.2da", pfkTwoDA, false); }, 13, refusal);
  EXPECT_FALSE(tmp.Exists("game/override")) << "no override folder is made";

  // No game folder is chosen in patcher mode, so the folder of the picked file is the one that has
  // to be locked.
  TPatchFileHandler& patcher = Patcher();
  dialogs.OpenFileAnswers = {Game() + "a.2da"};
  ExpectAbort([&] { patcher.LocateFile("a.2da", pfkTwoDA, false); }, 13, refusal);
  // The lock must be taken before leftovers are cleared, since the partial file of a live run
  // looks just like one of a killed run.
  EXPECT_EQ(tmp.Read("game/.a.2da.abcd1234.kst-partial"), "the other run's file in progress");
}

} // namespace
