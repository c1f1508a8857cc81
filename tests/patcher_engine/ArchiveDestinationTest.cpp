#include "common/FileSystem.h"
#include "common/Sha256.h"
#include "patcher/engine/InstallJournal.h"
#include "patcher/formats/UERFFile.h"
#include "patcher/formats/UGFFHandler.h"
#include "tests/patcher_engine/EngineFixture.h"
#include "tests/support/ErfBuilder.h"
#include "tests/support/GffBuilder.h"
#include "tests/support/TlkBuilder.h"
#include "tests/support/TwoDABuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using enginetest::EngineTest;
using enginetest::Error;
using enginetest::Install;
using enginetest::Warning;
using testsupport::ErfBuilder;
using testsupport::GffBuilder;
using testsupport::TlkBuilder;
using testsupport::TwoDABuilder;

constexpr uint16_t kUtc = 2027;
constexpr uint16_t kUti = 2025;
constexpr uint16_t kNcs = 2010;
constexpr uint16_t kAre = 2012;

std::string Creature(const std::string& tag, int32_t hp) {
  GffBuilder creature("UTC ");
  creature.Root().ExoString("Tag", tag).Int("Hp", hp).ResRef("Script", "old_script");
  return creature.Bytes();
}

// The player's module archive: a creature and an area.
std::string PlayersModule() {
  return ErfBuilder().Add("guard", kUtc, Creature("old", 7)).Add("area01", kAre, "area bytes").Build();
}

class ArchiveDestinationTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    WriteGame("dialog.tlk", TlkBuilder().Add("A").Build());
    tmp.MakeFolder("game/modules");
  }

  void Install(const std::string& lists) { NewInstaller("LookupGameFolder=0\n" + lists).Run(); }

  kestrun::TERFFile Archive(const std::string& relative) const {
    kestrun::TERFFile archive;
    archive.LoadFromFile(Game() + relative);
    return archive;
  }

  // The creature `resRef` inside `archive` (empty when it is not there).
  static std::unique_ptr<kestrun::TGFFFileHandler> CreatureIn(const kestrun::TERFFile& archive,
                                                              const std::string& resRef) {
    auto gff = std::make_unique<kestrun::TGFFFileHandler>();
    const kestrun::TERFResource* resource = archive.Find(resRef, kUtc);
    if (resource != nullptr) gff->LoadFromBytes(resource->data);
    return gff;
  }
};

// The bytes of an archive with its build date (year and day, bytes 32 to 39) blanked.
std::string WithoutBuildDate(std::string bytes) {
  if (bytes.size() >= 40) bytes.replace(32, 8, 8, '\0');
  return bytes;
}

constexpr const char* kArchiveMod =
    "[InstallList]\n"
    "install_folder0=modules\n"
    "install_folder1=modules\\x.mod\n"
    "install_folder2=Modules/Y.MOD\n"
    "[install_folder0]\nFile0=y.mod\n"
    "[install_folder1]\nFile0=new_item.uti\nReplace0=script.ncs\n"
    "[install_folder2]\nFile0=extra.uti\n"
    "[GFFList]\nFile0=guard.utc\nFile1=second_change\n"
    "[guard.utc]\n!Destination=modules\\x.mod\nTag=new_tag\n"
    "[second_change]\n!Destination=modules/x.mod\n!Filename=Guard.utc\nHp=42\n";

// A published mod copies a module archive, puts files into archives and patches a resource inside
// one from two sections; the player's archive is backed up once, as it was before the first install,
// and installing again gives the same archive.
TEST_F(ArchiveDestinationTest, AModInstallsIntoArchivesAndPatchesResourcesInsideThem) {
  const std::string original = PlayersModule();
  WriteGame("modules/x.mod", original);
  WriteData("y.mod", ErfBuilder().Add("shop", 2051, "store").Build());
  WriteData("new_item.uti", "item bytes");
  WriteData("script.ncs", "script bytes");
  WriteData("extra.uti", "extra bytes");

  Install(kArchiveMod);
  const kestrun::TERFFile x = Archive("modules/x.mod");
  ASSERT_NE(x.Find("new_item", kUti), nullptr);
  EXPECT_EQ(x.Find("new_item", kUti)->data, "item bytes");
  EXPECT_EQ(x.Find("script", kNcs)->data, "script bytes");
  EXPECT_EQ(x.Find("area01", kAre)->data, "area bytes");
  auto guard = CreatureIn(x, "guard");
  EXPECT_EQ(guard->FindField("Tag")->As<kestrun::TGFF_CExoString>()->Chars, "new_tag");
  EXPECT_EQ(guard->FindField("Hp")->As<kestrun::TGFF_SInt>()->Value, 42);
  EXPECT_EQ(Archive("modules/y.mod").Find("extra", kUti)->data, "extra bytes");
  EXPECT_EQ(tmp.Read("prog/backup/x.mod"), original);
  EXPECT_FALSE(tmp.Exists("prog/backup/y.mod")) << "the run's own copy holds nothing of the player's";
  EXPECT_EQ(engine_->ErrorCount() + engine_->WarningCount(), 0);
  for (const char* line : {"Copying file new_item.uti into the modules\\x.mod archive...",
                           "Copying file extra.uti into the Modules/Y.MOD archive...",
                           "Modifying file \"Guard.utc\" found in modules/x.mod...",
                           "Finished updating GFF file guard.utc in modules\\x.mod"}) {
    EXPECT_TRUE(WasShown(enginetest::Install(line))) << line;
  }
  EXPECT_TRUE(WasShown(enginetest::Install("Saving unaltered backup copy of x.mod file in " + Prog() + "backup/")));

  const std::string afterFirst = tmp.Read("game/modules/x.mod");
  Install(kArchiveMod);
  EXPECT_EQ(WithoutBuildDate(tmp.Read("game/modules/x.mod")), WithoutBuildDate(afterFirst));
  EXPECT_EQ(tmp.Read("prog/backup/x.mod"), original);
  EXPECT_TRUE(
      WasShown(Warning("A file named new_item.uti already exists in the modules\\x.mod archive. Skipping file...")));
}

// Sections that go back and forth between more archives than are held at once: every archive ends
// with the changes of all its sections, is backed up as the player had it, and undoing the run gives
// back every byte.
TEST_F(ArchiveDestinationTest, SectionsThatReturnToAnArchiveKeepItsEarlierChanges) {
  constexpr int kArchives = 7;
  std::vector<std::string> originals;
  std::string list = "[GFFList]\n";
  std::string sections;
  for (int a = 0; a < kArchives; ++a) {
    originals.push_back(
        ErfBuilder().Add("guard", kUtc, Creature("old", 7)).Add("area01", kAre, "area " + std::to_string(a)).Build());
    WriteGame("modules/m" + std::to_string(a) + ".mod", originals.back());
  }
  for (int pass = 0; pass < 2; ++pass) {
    for (int a = 0; a < kArchives; ++a) {
      const std::string label = "s" + std::to_string(pass) + "_" + std::to_string(a);
      list += "F" + label + "=" + label + "\n";
      // The second pass names the archives in another spelling.
      sections += "[" + label + "]\n!Destination=" + (pass == 0 ? "modules\\m" : "Modules/M") + std::to_string(a) +
                  (pass == 0 ? ".mod" : ".MOD") + "\n!Filename=guard.utc\n" +
                  (pass == 0 ? "Hp=" + std::to_string(100 + a) : "Tag=tag" + std::to_string(a)) + "\n";
    }
  }
  Install(list + sections);
  EXPECT_EQ(engine_->ErrorCount() + engine_->WarningCount(), 0);
  for (int a = 0; a < kArchives; ++a) {
    const std::string name = "m" + std::to_string(a) + ".mod";
    auto guard = CreatureIn(Archive("modules/" + name), "guard");
    EXPECT_EQ(guard->FindField("Hp")->As<kestrun::TGFF_SInt>()->Value, 100 + a) << name;
    EXPECT_EQ(guard->FindField("Tag")->As<kestrun::TGFF_CExoString>()->Chars, "tag" + std::to_string(a)) << name;
    EXPECT_EQ(tmp.Read("prog/backup/" + name), originals[a]) << name;
  }

  const kestrun::TUndoReport undone = kestrun::UndoJournal(engine_->RecordPlace(), kestrun::TUndoOptions{});
  EXPECT_EQ(undone.Conflicts + undone.Failures, 0);
  for (int a = 0; a < kArchives; ++a) EXPECT_EQ(tmp.Read("game/modules/m" + std::to_string(a) + ".mod"), originals[a]);
}

TEST_F(ArchiveDestinationTest, ReplaceFilePutsTheModsCopyFirstAndAMissingResourceComesFromTheMod) {
  WriteGame("modules/x.mod", PlayersModule());
  WriteData("guard.utc", Creature("mods", 1));
  WriteData("newcomer.utc", Creature("newcomer", 3));
  Install(
      "[GFFList]\nF0=guard.utc\nF1=newcomer.utc\n"
      "[guard.utc]\n!Destination=modules\\x.mod\n!ReplaceFile=1\nHp=5\n"
      "[newcomer.utc]\n!Destination=modules\\x.mod\nHp=9\n");
  const kestrun::TERFFile x = Archive("modules/x.mod");
  auto guard = CreatureIn(x, "guard");
  EXPECT_EQ(guard->FindField("Tag")->As<kestrun::TGFF_CExoString>()->Chars, "mods");
  EXPECT_EQ(guard->FindField("Hp")->As<kestrun::TGFF_SInt>()->Value, 5);
  auto newcomer = CreatureIn(x, "newcomer");
  EXPECT_EQ(newcomer->FindField("Hp")->As<kestrun::TGFF_SInt>()->Value, 9);
  EXPECT_TRUE(WasShown(enginetest::Install("Updating and replacing file guard.utc in modules\\x.mod...")));
  EXPECT_TRUE(WasShown(enginetest::Install("Copying file \"newcomer.utc\" to modules\\x.mod...")));
}

// A run that ends part-way still writes what it changed in archives: the log said it was done.
TEST_F(ArchiveDestinationTest, ARunEndedByAFailureKeepsTheArchiveChangesItReported) {
  WriteGame("modules/x.mod", PlayersModule());
  EXPECT_THROW(Install("[GFFList]\nF0=guard.utc\nF1=nowhere.utc\n"
                       "[guard.utc]\n!Destination=modules\\x.mod\nHp=5\n"
                       "[nowhere.utc]\n!Destination=modules\\x.mod\nHp=6\n"),
               kestrun::EAbort);
  EXPECT_EQ(CreatureIn(Archive("modules/x.mod"), "guard")->FindField("Hp")->As<kestrun::TGFF_SInt>()->Value, 5);
  EXPECT_EQ(CreatureIn(Archive("modules/x.mod"), "nowhere")->Loaded(), false);
}

// A run that fails before a later list changes a file the install list handed over still leaves the
// installed copy in place, and recorded: undo removes it.
TEST_F(ArchiveDestinationTest, ACopyHandedOverIsWrittenWhenTheRunFailsBeforeItsChange) {
  WriteGame("modules/x.mod", PlayersModule());
  tmp.MakeFolder("game/override");
  WriteData("guard.utc", Creature("mod", 9));
  EXPECT_THROW(Install("[InstallList]\nf=override\n[f]\nFile0=guard.utc\n"
                       "[GFFList]\nF0=nowhere.utc\nF1=guard.utc\n"
                       "[nowhere.utc]\n!Destination=modules\\x.mod\nHp=6\n[guard.utc]\nHp=5\n"),
               kestrun::EAbort);
  EXPECT_EQ(tmp.Read("game/override/guard.utc"), Creature("mod", 9));
  const kestrun::TUndoReport undone = kestrun::UndoJournal(engine_->RecordPlace(), kestrun::TUndoOptions{});
  EXPECT_EQ(undone.Failures + undone.Conflicts, 0);
  EXPECT_FALSE(tmp.Exists("game/override/guard.utc"));
}

// Bad destinations and bad files cost their own entries, with an error line each; the archive and
// the other entries are unharmed.
TEST_F(ArchiveDestinationTest, BadArchivesAndBadFilesAreErrorLinesThatSkipOnlyTheirEntries) {
  const std::string truncated = PlayersModule().substr(0, 150);
  const struct {
    const char* name;
    std::string archive;
    std::string lists;
    std::string error;
  } cases[] = {
      {"damaged archive", truncated, "[InstallList]\ni=modules\\x.mod\n[i]\nFile0=good.uti\n",
       "Unable to read archive \"modules\\x.mod\": "},
      {"missing archive", PlayersModule(), "[InstallList]\ni=modules\\none.mod\n[i]\nFile0=good.uti\n",
       "Unable to locate archive \"modules\\none.mod\" in the game folder, skipping..."},
      {"leaves the game folder", PlayersModule(), "[InstallList]\ni=..\\x.mod\n[i]\nFile0=good.uti\n",
       "Invalid install location \"..\\x.mod\" encountered! Skipping..."},
      {"unknown extension", PlayersModule(), "[InstallList]\ni=modules\\x.mod\n[i]\nFile0=notes.txt\n",
       "Unknown resource type of file \"notes.txt\", unable to place it in modules\\x.mod, skipping..."},
      {"no resource name", PlayersModule(), "[InstallList]\ni=modules\\x.mod\n[i]\nFile0=.uti\n",
       "The name of file \".uti\" does not fit a resource name of 1 to 16 characters, unable to "
       "place it in modules\\x.mod, skipping..."},
      {"GFF in a damaged archive", truncated,
       "[GFFList]\nF=guard.utc\n[guard.utc]\n!Destination=modules\\x.mod\nHp=1\n",
       "Unable to read archive \"modules\\x.mod\": "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteGame("modules/x.mod", c.archive);
    tmp.Write("outside.mod", c.archive);
    WriteData("good.uti", "good");
    WriteData("notes.txt", "notes");
    WriteData(".uti", "nameless");
    Install(c.lists);
    const std::vector<std::string> shown = Shown();
    const auto error = std::find_if(shown.begin(), shown.end(),
                                    [&](const std::string& line) { return line.rfind(Error(c.error), 0) == 0; });
    EXPECT_NE(error, shown.end());
    EXPECT_EQ(engine_->ErrorCount(), 1);
    EXPECT_EQ(tmp.Read("game/modules/x.mod"), c.archive);
    EXPECT_EQ(tmp.Read("outside.mod"), c.archive);
    EXPECT_FALSE(tmp.Exists("prog/backup/x.mod"));
  }
}

// The game finds a script by the first 16 characters of a longer name, and dialogs of published mods
// call it so: the file is placed under that name with a warning. A second file of the run that
// comes to the same name is an error line and leaves the first in place.
TEST_F(ArchiveDestinationTest, ALongFileNameIsCutToAResourceNameAndTwoThatMeetAreRefused) {
  WriteGame("modules/x.mod", PlayersModule());
  WriteData("DK_AKHA_GiveArmor.ncs", "give armor");
  WriteData("DK_AKHA_GiveArmorB.ncs", "other script");
  Install(
      "[InstallList]\ni=modules\\x.mod\n[i]\nFile0=DK_AKHA_GiveArmor.ncs\nReplace0=DK_AKHA_GiveArmorB.ncs\n"
      "[GFFList]\nF=guard.utc\n[guard.utc]\n!Destination=modules\\x.mod\nScript=DK_AKHA_GiveArmo\n");

  const kestrun::TERFFile x = Archive("modules/x.mod");
  ASSERT_NE(x.Find("dk_akha_givearmo", kNcs), nullptr);
  EXPECT_EQ(x.Find("dk_akha_givearmo", kNcs)->data, "give armor");
  EXPECT_EQ(CreatureIn(x, "guard")->FindField("Script")->As<kestrun::TGFF_CResRef>()->Chars, "dk_akha_givearmo");
  EXPECT_TRUE(
      WasShown(Warning("The name of file \"DK_AKHA_GiveArmor.ncs\" is longer than a resource name of 16 "
                       "characters: it is placed in modules\\x.mod as \"DK_AKHA_GiveArmo.ncs\".")));
  EXPECT_TRUE(
      WasShown(Error("The name of file \"DK_AKHA_GiveArmorB.ncs\" is cut to \"DK_AKHA_GiveArmo.ncs\", which "
                     "file \"DK_AKHA_GiveArmor.ncs\" already has in modules\\x.mod, skipping...")));
  EXPECT_EQ(engine_->ErrorCount(), 1);
  EXPECT_EQ(engine_->WarningCount(), 1);
}

namespace fs = std::filesystem;

// The host's file system, noting each whole-file read and what each replacement's hint held when the
// replacement began. Writers run on threads of their own.
class TNotingFileSystem : public common::THostFileSystem {
public:
  struct TReplacementSeen {
    std::string target;
    bool hinted = false;
    std::string oldContent;
    bool oldStampIsTargets = false;
    // What the archive the hint names saves to; empty when the hint names none.
    std::string newContent;
  };

  std::string ReadWholeFile(const fs::path& path) override {
    {
      const std::lock_guard<std::mutex> guard(mutex_);
      reads.push_back(path.filename().string());
    }
    return THostFileSystem::ReadWholeFile(path);
  }

  std::vector<std::string> reads;
  std::vector<TReplacementSeen> replacements;

protected:
  std::unique_ptr<common::TFileReplacement> MakeReplacement(const fs::path& target,
                                                            const common::TReplacementHint* hint) override {
    TReplacementSeen seen;
    seen.target = target.filename().string();
    if (hint != nullptr && hint->oldContent) {
      seen.hinted = true;
      seen.oldContent = *hint->oldContent;
      seen.oldStampIsTargets = StampOf(target) == hint->oldStamp;
      if (const auto* archive = std::any_cast<const kestrun::TERFFile*>(&hint->newContent)) {
        seen.newContent = (*archive)->SaveToBytes();
      }
    }
    {
      const std::lock_guard<std::mutex> guard(mutex_);
      replacements.push_back(std::move(seen));
    }
    return THostFileSystem::MakeReplacement(target, hint);
  }

private:
  std::mutex mutex_;
};

// A GFF section into an archive goes down the run's file system once: the store hands the archive's
// replacement the bytes it loaded and the archive it saves, and the journal records each changed
// resource from them without reading the archive again.
TEST_F(ArchiveDestinationTest, AnArchiveIsSavedThroughTheRunsFileSystemWithWhatTheStoreHolds) {
  const std::string original = PlayersModule();
  WriteGame("modules/x.mod", original);
  TNotingFileSystem files;
  kestrun::TKestrun& engine = NewInstaller(
      "LookupGameFolder=0\n[GFFList]\nFile0=guard.utc\n"
      "[guard.utc]\n!Destination=modules\\x.mod\nHp=42\nAddField0=note\n"
      "[note]\nFieldType=ExoString\nLabel=Note\nValue=guarded by the mod\n");
  engine.UseFileSystem(files);
  engine.Run();
  ASSERT_EQ(engine.ErrorCount() + engine.WarningCount(), 0);

  const std::string saved = tmp.Read("game/modules/x.mod");
  const auto archiveReplacement = std::find_if(files.replacements.begin(), files.replacements.end(),
                                               [](const auto& seen) { return seen.target == "x.mod"; });
  ASSERT_NE(archiveReplacement, files.replacements.end());
  EXPECT_TRUE(archiveReplacement->hinted);
  EXPECT_EQ(archiveReplacement->oldContent, original);
  EXPECT_TRUE(archiveReplacement->oldStampIsTargets) << "the stamp names the file as it is when replaced";
  EXPECT_EQ(archiveReplacement->newContent, saved);
  EXPECT_EQ(std::count_if(files.replacements.begin(), files.replacements.end(),
                          [](const auto& seen) { return seen.target == "x.mod"; }),
            1);
  EXPECT_EQ(std::count(files.reads.begin(), files.reads.end(), "x.mod"), 1) << "the store's load alone";
  EXPECT_FALSE(std::any_of(files.reads.begin(), files.reads.end(), [](const std::string& name) {
    return name.find(".x.mod.") == 0;
  })) << "the new content is not read back";

  const std::string guardAfter = Archive("modules/x.mod").Find("guard", kUtc)->data;
  auto guard = CreatureIn(Archive("modules/x.mod"), "guard");
  EXPECT_EQ(guard->FindField("Note")->As<kestrun::TGFF_CExoString>()->Chars, "guarded by the mod");
  const kestrun::TInstallJournal journal = kestrun::TInstallJournal::Load(engine.RecordPlace());
  std::vector<std::string> recorded;
  for (const kestrun::TJournalChange& change : journal.Runs().at(0).Changes) {
    recorded.push_back(change.File + "|" + change.ResRef + "|" + std::to_string(change.Type) + "|" +
                       change.ArchiveBefore + "|" + change.Before + "|" + change.After + "|" +
                       (change.ByResource ? "by resource" : "whole"));
  }
  const std::string originalSha = common::Sha256::Of(original);
  EXPECT_EQ(recorded, (std::vector<std::string>{
                          "modules/x.mod||0||" + originalSha + "|" + common::Sha256::Of(saved) + "|by resource",
                          "modules/x.mod|guard|2027|" + originalSha + "|" + common::Sha256::Of(Creature("old", 7)) +
                              "|" + common::Sha256::Of(guardAfter) + "|whole",
                      }));
}

// A file the mod installs and a later list changes goes down the run's file system once, already changed:
// its bytes are those the change gives the installed copy, and the journal's undo puts the game back as it
// was, byte for byte (a new file removed, the player's own put back).
TEST_F(ArchiveDestinationTest, AFileInstalledAndChangedLaterIsReplacedOnceAndUndoneByteForByte) {
  tmp.MakeFolder("game/override");
  const struct {
    const char* name;
    std::string file;
    std::string modsCopy;
    std::optional<std::string> players;
    std::string install;
    std::string later;
  } cases[] = {
      {.name = "a new archive, a resource changed",
       .file = "modules/x.mod",
       .modsCopy = PlayersModule(),
       .players = std::nullopt,
       .install = "[InstallList]\nf=modules\n[f]\nFile0=x.mod\n",
       .later = "[GFFList]\nFile0=guard.utc\n[guard.utc]\n!Destination=modules\\x.mod\nHp=42\n"},
      {.name = "the player's archive replaced, a resource added",
       .file = "modules/x.mod",
       .modsCopy = PlayersModule(),
       .players = ErfBuilder().Add("area01", kAre, "player's area").Build(),
       .install = "[InstallList]\nf=modules\n[f]\nReplace0=x.mod\n",
       .later = "[GFFList]\nFile0=new.utc\n[new.utc]\n!Destination=modules\\x.mod\nHp=3\n"},
      {.name = "a new table, a row changed",
       .file = "override/spells.2da",
       .modsCopy = TwoDABuilder().Columns({"Cost"}).Row("0", {"1"}).Build(),
       .players = std::nullopt,
       .install = "[InstallList]\nf=override\n[f]\nFile0=spells.2da\n",
       .later = "[2DAList]\nTable=spells.2da\n[spells.2da]\nChangeRow0=change\n[change]\nRowIndex=0\nCost=5\n"},
      {.name = "the player's creature replaced, a field changed",
       .file = "override/guard.utc",
       .modsCopy = Creature("mod", 9),
       .players = Creature("player", 1),
       .install = "[InstallList]\nf=override\n[f]\nReplace0=guard.utc\n",
       .later = "[GFFList]\nFile0=guard.utc\n[guard.utc]\nHp=42\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = fs::path(c.file).filename().string();
    fs::remove(tmp.Path() / "game" / c.file);
    if (c.players) WriteGame(c.file, *c.players);
    fs::remove_all(tmp.Path() / "prog/backup");
    WriteData(name, c.modsCopy);
    if (name == "x.mod") WriteData("new.utc", Creature("new", 1));

    TNotingFileSystem files;
    kestrun::TKestrun& engine = NewInstaller("LookupGameFolder=0\n" + c.install + c.later);
    engine.UseFileSystem(files);
    engine.Run();
    ASSERT_EQ(engine.ErrorCount() + engine.WarningCount(), 0) << testing::PrintToString(Shown());
    const std::string changed = tmp.Read("game/" + c.file);
    EXPECT_EQ(std::count_if(files.replacements.begin(), files.replacements.end(),
                            [&name](const auto& seen) { return seen.target == name; }),
              1);
    // Only the player's own file is backed up, never the installed copy.
    EXPECT_EQ(tmp.Exists("prog/backup/" + name) ? tmp.Read("prog/backup/" + name) : "none", c.players.value_or("none"));

    const kestrun::TUndoReport undone = kestrun::UndoJournal(engine.RecordPlace(), kestrun::TUndoOptions{});
    EXPECT_EQ(undone.Failures + undone.Conflicts, 0);
    if (c.players) {
      EXPECT_EQ(tmp.Read("game/" + c.file), *c.players);
    } else {
      EXPECT_FALSE(tmp.Exists("game/" + c.file));
    }

    // The same change made to the mod's copy already in place.
    WriteGame(c.file, c.modsCopy);
    NewInstaller("LookupGameFolder=0\n" + c.later).Run();
    EXPECT_EQ(WithoutBuildDate(changed), WithoutBuildDate(tmp.Read("game/" + c.file)));
    EXPECT_NE(changed, c.modsCopy);
    fs::remove_all(tmp.Path() / "game/.kestrun");
  }
}

} // namespace
