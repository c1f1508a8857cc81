#include "patcher/engine/InstallJournal.h"

#include "common/FileHelpers.h"
#include "common/JournalingFileSystem.h"
#include "common/Sha256.h"
#include "patcher/formats/ResourceTypes.h"
#include "patcher/formats/UERFFile.h"
#include "tests/support/ErfBuilder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrun {
namespace {

namespace fs = std::filesystem;
using testsupport::ErfBuilder;

constexpr uint16_t kUtc = 2027;
constexpr uint16_t kUtp = 2044;

// Every file and folder below `root`: a file with its bytes, a folder with "<folder>".
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::directory_entry& entry = *it;
    // The install record is not one of the game's files.
    if (entry.path().filename() == kStateFolderName) {
      it.disable_recursion_pending();
      continue;
    }
    const std::string relative = fs::relative(entry.path(), root).generic_string();
    tree[relative] = entry.is_directory() ? "<folder>" : common::ReadWholeFile(entry.path());
  }
  return tree;
}

std::string Resource(const fs::path& archive, const std::string& resRef, uint16_t type) {
  TERFFile erf;
  erf.LoadFromFile(archive);
  const TERFResource* resource = erf.Find(resRef, type);
  return resource != nullptr ? std::string(resource->data) : "<absent>";
}

void PutResource(const fs::path& archive, const std::string& resRef, uint16_t type, const std::string& data,
                 common::TFileSystem& files = common::HostFileSystem()) {
  TERFFile erf;
  erf.LoadFromFile(archive);
  erf.Put(resRef, type, data);
  erf.SaveToFile(archive, files);
}

// A game folder with loose files and a module archive, and the program folders of two mods.
class InstallJournalTest : public testsupport::TempFolderTest {
protected:
  void SetUp() override {
    tmp.Write("game/dialog.tlk", "player's talk table");
    tmp.Write("game/override/weapons.2da", "player's weapons");
    tmp.Write(
        "game/modules/harbor.mod",
        ErfBuilder().Type("MOD ").Add("keeper", kUtc, "player's keeper").Add("guard", kUtc, "player's guard").Build());
    tmp.MakeFolder("modA");
    tmp.MakeFolder("modB");
  }

  fs::path Game() const { return tmp.Path() / "game"; }
  fs::path Mod(const std::string& name) const { return tmp.Path() / name; }
  // A mod's record in the game folder, the mod's folder name standing for its identity.
  TJournalPlace Place(const std::string& mod) const { return {Game(), mod}; }
  // Writes `text` as the first mod's journal in the game's state folder.
  void WriteJournal(const std::string& text) {
    EnsureStateFolder(Game());
    common::CreateFolderPath(JournalFolder(Place("modA")));
    testsupport::WriteFileBytes(JournalFile(Place("modA")), text);
  }

  // The first mod's run: a loose file replaced, one added in a folder it creates, an archive resource
  // replaced and one added. `finish` false leaves the run as a kill would.
  void InstallModA(bool finish = true) {
    TJournalRecorder recorder(Mod("modA"));
    recorder.SetModKey("modA");
    common::TJournalingFileSystem files(common::HostFileSystem(), recorder);
    recorder.StartRun(Game());
    files.ReplaceWholeFile(Game() / "override/weapons.2da", "weapons with the mod's row");
    files.CreateFolderPath(Game() / "movies/extra");
    files.ReplaceWholeFile(Game() / "movies/extra/intro.bik", "the mod's movie");
    TERFFile harbor;
    harbor.LoadFromFile(Game() / "modules/harbor.mod");
    harbor.Put("keeper", kUtc, "keeper with the mod's sword");
    harbor.Put("shrine", kUtp, "the mod's shrine");
    harbor.SaveToFile(Game() / "modules/harbor.mod", files);
    if (finish) recorder.EndRun();
  }

  TUndoReport Undo(const std::string& mod, TUndoScope scope = TUndoScope::AllRuns, bool force = false) {
    TUndoOptions options;
    options.Scope = scope;
    options.Force = force;
    return UndoJournal(Place(mod), options);
  }
};

TEST_F(InstallJournalTest, UninstallPutsBackEveryByteAndRemovesWhatTheRunAdded) {
  const auto before = Tree(Game());
  InstallModA();
  EXPECT_TRUE(TInstallJournal::Load(Place("modA")).RecordsInstall());

  const TUndoReport report = Undo("modA");
  EXPECT_EQ(report.Conflicts + report.Failures, 0);
  EXPECT_EQ(Tree(Game()), before) << "the folder the run created is gone too";
  EXPECT_TRUE(TInstallJournal::Load(Place("modA")).Runs().empty());
  EXPECT_FALSE(fs::exists(JournalFolder(Place("modA")))) << "no copy is kept for nothing";
}

TEST_F(InstallJournalTest, AnInterruptedRunIsPutBackWhereverTheKillLanded) {
  const auto before = Tree(Game());
  InstallModA(false);
  // The kill came after the next change was recorded and before it was made, and left a temporary.
  const TInstallJournal journal = TInstallJournal::Load(Place("modA"));
  ASSERT_TRUE(journal.HasUnfinishedRun());
  EXPECT_FALSE(journal.RecordsInstall());
  const std::string text = common::ReadWholeFile(JournalFile(Place("modA")));
  testsupport::WriteFileBytes(JournalFile(Place("modA")),
                              text + "file\tdialog.tlk\t" + common::Sha256::Of("player's talk table") + "\t" +
                                  std::string(64, 'b') + "\twhole\nfile\tdialog.tlk\t-"); // and a line cut short
  tmp.Write("game/override/.weapons.2da.abcd1234.kst-partial", "half");

  const TUndoReport report = Undo("modA", TUndoScope::UnfinishedRun);
  EXPECT_EQ(report.Conflicts + report.Failures, 0);
  EXPECT_EQ(Tree(Game()), before);
  EXPECT_FALSE(TInstallJournal::Load(Place("modA")).HasUnfinishedRun());
}

TEST_F(InstallJournalTest, AFileChangedSinceIsAConflictLeftAloneUnlessForced) {
  const auto before = Tree(Game());
  InstallModA();
  tmp.Write("game/override/weapons.2da", "weapons changed by hand");

  const TUndoReport kept = Undo("modA");
  EXPECT_EQ(kept.Conflicts, 1);
  EXPECT_EQ(tmp.Read("game/override/weapons.2da"), "weapons changed by hand");
  EXPECT_EQ(Tree(Game()).count("movies/extra/intro.bik"), 0u) << "the rest is put back";
  ASSERT_EQ(TInstallJournal::Load(Place("modA")).Runs().size(), 1u) << "the conflict stays in the journal";

  const TUndoReport forced = Undo("modA", TUndoScope::AllRuns, true);
  EXPECT_EQ(forced.Conflicts, 0);
  EXPECT_EQ(forced.Warnings, 1);
  EXPECT_EQ(Tree(Game()), before);
}

TEST_F(InstallJournalTest, AnArchiveAnotherModChangedSinceIsPutBackResourceByResource) {
  InstallModA();
  // The second mod changes another resource of the same archive, and one of the first mod's.
  {
    TJournalRecorder recorder(Mod("modB"));
    recorder.SetModKey("modB");
    common::TJournalingFileSystem files(common::HostFileSystem(), recorder);
    recorder.StartRun(Game());
    PutResource(Game() / "modules/harbor.mod", "guard", kUtc, "guard of the second mod", files);
    PutResource(Game() / "modules/harbor.mod", "shrine", kUtp, "shrine of the second mod", files);
    recorder.EndRun();
  }
  const fs::path harbor = Game() / "modules/harbor.mod";
  const TUndoReport report = Undo("modA");
  EXPECT_EQ(report.Conflicts, 1) << "the shrine the second mod changed";
  EXPECT_EQ(Resource(harbor, "keeper", kUtc), "player's keeper");
  EXPECT_EQ(Resource(harbor, "guard", kUtc), "guard of the second mod");
  EXPECT_EQ(Resource(harbor, "shrine", kUtp), "shrine of the second mod");

  // The second mod's own undo puts back exactly what it found.
  const TUndoReport second = Undo("modB");
  EXPECT_EQ(second.Conflicts + second.Failures, 0);
  EXPECT_EQ(Resource(harbor, "guard", kUtc), "player's guard");
  EXPECT_EQ(Resource(harbor, "shrine", kUtp), "the mod's shrine");
  // Then the first mod's conflict is gone: its shrine is as it left it.
  EXPECT_EQ(Undo("modA").Conflicts, 0);
  EXPECT_EQ(Resource(harbor, "shrine", kUtp), "<absent>");
}

TEST_F(InstallJournalTest, TwoRunsAreUndoneToTheStateBeforeTheFirst) {
  const auto before = Tree(Game());
  InstallModA();
  {
    TJournalRecorder recorder(Mod("modA"));
    recorder.SetModKey("modA");
    common::TJournalingFileSystem files(common::HostFileSystem(), recorder);
    recorder.StartRun(Game());
    files.ReplaceWholeFile(Game() / "override/weapons.2da", "weapons after the second run");
    files.ReplaceWholeFile(Game() / "dialog.tlk", "talk table of the second run");
    recorder.EndRun();
  }
  EXPECT_EQ(Undo("modA").Conflicts, 0);
  EXPECT_EQ(Tree(Game()), before);
}

// A large file's old content is hashed while its new content is written, and its new content while it
// is synced; when the file changes in the meantime, the recorded state must still be the content that
// is kept, or undo puts back bytes that do not match their record.
TEST_F(InstallJournalTest, ALargeFileChangedWhileItsReplacementIsWrittenIsRecordedAsItWasReplaced) {
  const std::string large(size_t{3} << 20, 'a');
  std::string changed = large;
  changed[changed.size() / 2] = 'b';
  const std::string replacing = "the mod's talk table" + std::string(size_t{2} << 20, 'm');
  tmp.Write("game/dialog.tlk", large);
  {
    TJournalRecorder recorder(Mod("modA"));
    recorder.SetModKey("modA");
    common::TJournalingFileSystem files(common::HostFileSystem(), recorder);
    recorder.StartRun(Game());
    const std::unique_ptr<common::TFileReplacement> replacement = files.BeginReplace(Game() / "dialog.tlk");
    for (size_t at = 0; at < replacing.size(); at += 700000) replacement->Write(replacing.substr(at, 700000));
    tmp.Write("game/dialog.tlk", changed); // another program, in place, with the same size
    fs::last_write_time(Game() / "dialog.tlk", fs::last_write_time(Game() / "dialog.tlk") + std::chrono::seconds(2));
    replacement->Commit();
    recorder.EndRun();
  }
  const TInstallJournal journal = TInstallJournal::Load(Place("modA"));
  ASSERT_EQ(journal.Runs().size(), 1u);
  ASSERT_EQ(journal.Runs()[0].Changes.size(), 1u);
  EXPECT_EQ(journal.Runs()[0].Changes[0].Before, common::Sha256::Of(changed));
  EXPECT_EQ(journal.Runs()[0].Changes[0].After, common::Sha256::Of(replacing));
  EXPECT_EQ(Undo("modA").Failures, 0);
  EXPECT_EQ(common::ReadWholeFile(Game() / "dialog.tlk"), changed);
}

TEST_F(InstallJournalTest, WritesOutsideTheGameFolderAreNotRecorded) {
  TJournalRecorder recorder(Mod("modA"));
  recorder.SetModKey("modA");
  common::TJournalingFileSystem files(common::HostFileSystem(), recorder);
  files.ReplaceWholeFile(Game() / "dialog.tlk", "before the game folder is known");
  recorder.StartRun(Game());
  tmp.MakeFolder("modA/backup");
  tmp.MakeFolder("game2");
  files.ReplaceWholeFile(Mod("modA") / "backup/weapons.2da", "a backup");
  files.ReplaceWholeFile(tmp.Path() / "game2/x.txt", "beside the game folder");
  recorder.EndRun();
  const TInstallJournal journal = TInstallJournal::Load(Place("modA"));
  ASSERT_EQ(journal.Runs().size(), 1u);
  EXPECT_TRUE(journal.Runs()[0].Changes.empty());
}

TEST_F(InstallJournalTest, NamesWithTabsAndLineEndsSurviveTheJournal) {
  TJournalRun run;
  run.GameFolder = "/games/velmor\tsaved";
  run.CreatedFolders = {"new\nfolder"};
  run.Changes.push_back({.File = "override/odd\tname\\x.2da",
                         .ResRef = {},
                         .Type = 0,
                         .ArchiveBefore = {},
                         .Before = "-",
                         .After = std::string(64, 'c'),
                         .ByResource = false});
  run.Finished = true;
  WriteJournal(TInstallJournal::Text({run}, EnsureStateFolder(Game())));
  const TInstallJournal journal = TInstallJournal::Load(Place("modA"));
  ASSERT_EQ(journal.Runs().size(), 1u);
  EXPECT_EQ(journal.Runs()[0].GameFolder, run.GameFolder);
  EXPECT_EQ(journal.Runs()[0].CreatedFolders, run.CreatedFolders);
  EXPECT_EQ(journal.Runs()[0].Changes[0].File, run.Changes[0].File);
  EXPECT_TRUE(journal.Runs()[0].Finished);
}

TEST_F(InstallJournalTest, ADamagedJournalIsRefused) {
  const std::string header = "kestrun-journal\t1\nstate\t" + EnsureStateFolder(Game()) + "\n";
  const std::string sha(64, 'd');
  const std::string cases[] = {
      "not a journal\n",
      header + "file\tdialog.tlk\t-\t" + sha + "\twhole\n",                         // a record outside a run
      header + "run\t/g\nfile\tdialog.tlk\tnot-a-state\t" + sha + "\twhole\n",      // a state that is no hash
      header + "run\t/g\nfile\t../outside.txt\t-\t" + sha + "\twhole\n",            // a path leading out
      header + "run\t/g\nfolder\t/etc\n",                                           // an absolute path
      header + "run\t/g\nresource\tm.mod\tx\t70000\t" + sha + "\t-\t" + sha + "\n", // a type beyond 16 bits
      header + "run\t/g\nfile\tdialog.tlk\t-\t" + sha + "\tsideways\n",             // an unknown kind
      header + "run\t/g\nfile\tdia\\qlog.tlk\t-\t" + sha + "\twhole\n",             // a broken escape
      header + "run\t/g\nremove\tdialog.tlk\n",                                     // an unknown record
  };
  for (const std::string& text : cases) {
    WriteJournal(text);
    try {
      TInstallJournal::Load(Place("modA"));
      ADD_FAILURE() << "accepted: " << text;
    } catch (const EJournalError& failure) {
      EXPECT_EQ(failure.Code(), EJournalError::kErrDamaged) << text;
    }
  }
}

// Only a journal written in this game folder is acted on: one that names no identity or another one (a
// file put there by hand, copied from elsewhere, or a state folder whose identity is gone) would let
// anyone say what an uninstall deletes and overwrites.
TEST_F(InstallJournalTest, AJournalNotWrittenInTheGameFolderIsRefusedAndNothingIsTouched) {
  const std::string weapons = common::Sha256::Of("player's weapons");
  const std::string run = "run\t" + Game().string() + "\nfile\toverride/weapons.2da\t-\t" + weapons + "\twhole\nend\n";
  const struct {
    const char* name;
    std::string text;
    bool removeIdentity;
  } cases[] = {
      {.name = "another state folder's identity",
       .text = "kestrun-journal\t1\nstate\t" + std::string(32, 'f') + "\n" + run,
       .removeIdentity = false},
      {.name = "no identity, as an old program folder's journal",
       .text = "kestrun-journal\t1\n" + run,
       .removeIdentity = false},
      {.name = "the state folder's identity gone", .text = "", .removeIdentity = true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteJournal(c.text.empty() ? "kestrun-journal\t1\nstate\t" + EnsureStateFolder(Game()) + "\n" + run : c.text);
    if (c.removeIdentity) fs::remove(StateFolder(Game()) / "id");
    const auto before = Tree(tmp.Path());
    try {
      Undo("modA");
      ADD_FAILURE() << "acted on";
    } catch (const EJournalError& failure) {
      EXPECT_EQ(failure.Code(), EJournalError::kErrForeign);
    }
    EXPECT_THROW(JournalStatus(Place("modA")), EJournalError);
    EXPECT_EQ(Tree(tmp.Path()), before);
    fs::remove_all(StateFolder(Game()));
  }
}

// A run killed while it wrote the game folder's identity leaves a temporary beside it, which the next run
// deletes; a state folder that leads out of the game folder is never written through.
TEST_F(InstallJournalTest, TheStateFolderIsClearedOfAKilledRunsTemporaryAndNeverFollowedOut) {
  tmp.Write("game/.kestrun/.id.abcd1234.kst-partial", "half an identity");
  const std::string id = EnsureStateFolder(Game());
  EXPECT_FALSE(tmp.Exists("game/.kestrun/.id.abcd1234.kst-partial"));
  EXPECT_EQ(tmp.Read("game/.kestrun/id"), id + "\n");

  fs::remove_all(Game() / ".kestrun");
  tmp.MakeFolder("outside");
  tmp.Write("outside/.id.abcd1234.kst-partial", "someone else's");
  fs::create_directory_symlink(tmp.Path() / "outside", Game() / ".kestrun");
  EXPECT_THROW(EnsureStateFolder(Game()), EJournalError);
  EXPECT_TRUE(tmp.Exists("outside/.id.abcd1234.kst-partial"));
  EXPECT_FALSE(tmp.Exists("outside/id"));
}

// A run killed after it created its journal and before its first record wrote leaves an empty file: nothing
// was changed, so there is nothing to put back and no identity to check.
TEST_F(InstallJournalTest, AJournalKilledBeforeItsFirstRecordHoldsNothing) {
  WriteJournal("");
  EXPECT_TRUE(TInstallJournal::Load(Place("modA")).Runs().empty());
  EXPECT_TRUE(Undo("modA", TUndoScope::UnfinishedRun).NothingRecorded);
}

// A record is the mod's own: a mod of another name, another install option or another instruction file
// never reads or overwrites it; the same mod finds it again whatever folder it was started from.
TEST_F(InstallJournalTest, EachModIsRecordedUnderItsOwnIdentity) {
  const TSettings named = ReadSettings(common::IniFile::Parse("[Settings]\nWindowCaption=Harbor Rework\n"));
  const TSettings other = ReadSettings(common::IniFile::Parse("[Settings]\nWindowCaption=Harbor Lights\n"));
  const std::string key = ModRecordKey(named, "", "changes.ini", "/mods/harbor/data");
  EXPECT_EQ(ModRecordKey(named, "", "CHANGES.INI", "/elsewhere/copy/data/"), key);
  // Mods that leave the caption at its default are told apart by the folder that holds their data.
  const TSettings unnamed = ReadSettings(common::IniFile::Parse("[Settings]\nLogLevel=3\n"));
  const std::string unnamedKey = ModRecordKey(unnamed, "", "changes.ini", "/mods/harbor/data/");
  EXPECT_EQ(ModRecordKey(unnamed, "", "changes.ini", "/downloads/harbor/data"), unnamedKey);
  const struct {
    const char* name;
    std::string key;
  } others[] = {
      {"another mod's name", ModRecordKey(other, "", "changes.ini", "/mods/harbor/data")},
      {"an install option", ModRecordKey(named, "night", "changes.ini", "/mods/harbor/data")},
      {"another instruction file", ModRecordKey(named, "", "extras.ini", "/mods/harbor/data")},
      {"an unnamed mod", unnamedKey},
  };
  for (const auto& c : others) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(c.key, key);
  }
  EXPECT_NE(ModRecordKey(unnamed, "", "changes.ini", "/mods/lights/data"), unnamedKey);
}

} // namespace
} // namespace kestrun

namespace kestrun {
namespace {

// The changes a run recorded, with the run's own path left out.
std::vector<std::string> RecordedChanges(const TJournalPlace& place) {
  std::vector<std::string> lines;
  const TInstallJournal journal = TInstallJournal::Load(place);
  for (const TJournalChange& change : journal.Runs().at(0).Changes) {
    lines.push_back(change.File + "|" + change.ResRef + "|" + std::to_string(change.Type) + "|" + change.ArchiveBefore +
                    "|" + change.Before + "|" + change.After + "|" + (change.ByResource ? "by resource" : "whole"));
  }
  return lines;
}

// A writer that holds both versions of an archive spares the journal reading them back, and the
// journal records exactly what it would have read; once the file on disk is another, what the writer
// held is not trusted.
TEST_F(InstallJournalTest, AnArchiveItsWriterDescribesIsRecordedAsIfReadBack) {
  const fs::path harbor = Game() / "modules/harbor.mod";
  const std::string original = tmp.Read("game/modules/harbor.mod");
  const auto replace = [&](const std::string& mod, bool described, const std::string& changedOnDisk) {
    tmp.Write("game/modules/harbor.mod", original);
    const std::optional<common::FileStamp> identity = common::StampOf(harbor);
    auto loaded = std::make_shared<const std::string>(original);
    TERFFile archive;
    archive.LoadFromBytes(loaded);
    archive.Put("keeper", kUtc, "keeper with the mod's sword");
    archive.Put("shrine", kUtp, "the mod's shrine");
    archive.Remove("guard", kUtc);
    if (!changedOnDisk.empty()) PutResource(harbor, "guard", kUtc, changedOnDisk);
    TJournalRecorder recorder(Mod(mod));
    recorder.SetModKey(mod);
    common::TJournalingFileSystem files(common::HostFileSystem(), recorder);
    recorder.StartRun(Game());
    common::TReplacementHint replaced;
    if (described) replaced = {.oldContent = loaded, .oldStamp = *identity, .newContent = {}};
    archive.SaveToFile(harbor, files, std::move(replaced));
    recorder.EndRun();
    return RecordedChanges(Place(mod));
  };
  const std::vector<std::string> readBack = replace("modA", false, "");
  ASSERT_EQ(readBack.size(), 4u) << "the archive, then a resource replaced, one added and one removed";
  EXPECT_EQ(replace("modB", true, ""), readBack);

  fs::remove_all(JournalFolder(Place("modA")));
  fs::remove_all(JournalFolder(Place("modB")));
  const std::vector<std::string> changedSince = replace("modA", false, "guard changed by hand");
  EXPECT_EQ(replace("modB", true, "guard changed by hand"), changedSince);
  EXPECT_NE(changedSince, readBack) << "the states are those of the file on disk";
}

} // namespace
} // namespace kestrun
