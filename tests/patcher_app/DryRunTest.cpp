/*
 * Runs a mod twice on the same scratch folders, first dry through DryRunClick and then for real
 * through BtnContinueClick, and checks that the first foretold the second. The fixture writes the
 * mod and builds the action, a scripted window supplies the answers, and one helper compares logs,
 * boxes, outcome and the list of changes. The dry run has to come first, since it must leave the
 * folders just as the real run needs to find them. The last test looks instead at scratch folders
 * left by a process that has ended.
 */
#include "patcher/app/DryRun.h"

#include "patcher/engine/InstallJournal.h"
#include "tests/patcher_app/ScriptedWindow.h"
#include "tests/support/ErfBuilder.h"
#include "tests/support/GffBuilder.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SsfBuilder.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TlkBuilder.h"
#include "tests/support/TreeSnapshot.h"
#include "tests/support/TwoDABuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using kestrun::TStartOutcome;
using patcherapptest::ScriptedWindow;
using testsupport::TreeSnapshot;

// Two logs compare as lists of plain text, so a failure prints the lines that differ. Colour and
// weight are separate fields of a line and are not compared here.
std::vector<std::string> Messages(const kestrun::TLogRecorder& log) {
  std::vector<std::string> messages;
  for (const kestrun::TLogLine& line : log.Lines()) messages.push_back(line.PlainText());
  return messages;
}

std::string Printed(const kestrun::TChangeSummary& summary) {
  std::ostringstream out;
  kestrun::PrintChangeSummary(summary, out);
  return out.str();
}

// A mod in "prog/kestrundata" and the player's folders beside it. Each test runs the mod dry and then
// for real on the same folders with the same answers.
class DryRunTest : public testsupport::TempFolderTest {
protected:
  // The start line's moment is fixed, so that two runs write the same log.
  void SetUp() override { ::setenv("SOURCE_DATE_EPOCH", "0", 1); }
  // The variable belongs to the whole process, so it is removed after each test; later tests in
  // the same program would otherwise run at the fixed moment too.
  void TearDown() override { ::unsetenv("SOURCE_DATE_EPOCH"); }

  void WriteMod(const std::string& ini) const {
    tmp.Write("prog/kestrundata/changes.ini", ini);
    tmp.Write("prog/kestrundata/info.rtf", "{\\rtf1 A mod.}");
  }
  // A fresh action for each run, so the dry run can hand nothing on to the real one through the
  // object. Joining Text() and "prog" directly relies on Text() ending in a separator.
  kestrun::TStartAction Action() const { return kestrun::TStartAction(tmp.Text() + "prog", "changes.ini", "info.rtf"); }

  // The dry run changes nothing below the test's folder, shows the same log and boxes as the real run
  // after it, ends the same way and lists the changes the real run makes in `changedFolders` (below
  // the test's folder, in the order the run first reaches them). Returns the dry run's result.
  kestrun::TDryRunResult ExpectDryRunForetellsTheRun(const std::function<void(ScriptedWindow&)>& answer,
                                                     const std::vector<std::string>& changedFolders) {
    // Taken before either run, as the state the dry run is held to.
    const std::map<std::string, std::string> before = TreeSnapshot(tmp.Path());
    // Each run gets its own window, because the window collects the log lines and boxes that are
    // compared below.
    ScriptedWindow dryWindow;
    answer(dryWindow);
    const kestrun::TDryRunResult dry = kestrun::DryRunClick(Action(), dryWindow);
    // More than a check on the dry run: the real run starts from these same folders, so the
    // comparisons below mean something only if they are still as they were.
    EXPECT_EQ(TreeSnapshot(tmp.Path()), before) << "the dry run changed the player's folders";
    EXPECT_FALSE(dry.run.SavedLog);

    // The real run is about to change the test's folder, so a copy made now serves as the "before"
    // side. Symbolic links are copied as links; following them would make the two trees differ
    // where no run changed a thing.
    testsupport::TempFolder untouched;
    fs::copy(tmp.Path(), untouched.Path(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    ScriptedWindow window;
    answer(window);
    const kestrun::TStartResult real = Action().BtnContinueClick(window);
    EXPECT_EQ(dry.run.Outcome, real.Outcome);
    EXPECT_EQ(dry.run.WarningCount, real.WarningCount);
    EXPECT_EQ(dry.run.ErrorCount, real.ErrorCount);
    EXPECT_EQ(dry.run.UnlistedFailure, real.UnlistedFailure);
    EXPECT_EQ(Messages(dryWindow.rich), Messages(window.rich));
    EXPECT_EQ(dryWindow.warnings, window.warnings);
    EXPECT_EQ(dryWindow.infos, window.infos);

    // The expected list is worked out from the folders themselves, by comparing the copy with what
    // the real run left.
    kestrun::TChangeSummary made;
    for (const std::string& folder : changedFolders) {
      // Entries of both trees are gathered: a file the run added is only in the test's folder and
      // one it removed is only in the copy, so either tree alone would miss one kind.
      std::vector<fs::path> paths = kestrun::EntriesBelow(untouched.Path() / folder);
      for (const fs::path& path : kestrun::EntriesBelow(tmp.Path() / folder)) paths.push_back(path);
      const kestrun::TChangeSummary changes = kestrun::DescribeTreeChanges(
          untouched.Path() / folder, tmp.Path() / folder, paths, tmp.Path() / folder, tmp.Path() / "prog/kestrundata");
      // Appended folder by folder, which is why the caller must name the folders in the order the
      // run reaches them: the comparison below depends on the order.
      made.files.insert(made.files.end(), changes.files.begin(), changes.files.end());
    }
    // The printed text is compared first because it shows a difference readably; comparing the
    // summaries then covers what the text may not show.
    EXPECT_EQ(Printed(dry.changes), Printed(made));
    EXPECT_EQ(dry.changes, made);
    return dry;
  }
};

// The list starts with one entry, at index 0, so the struct the mod adds becomes entry 1 and is
// reported under ItemList\1.
std::string Keeper() {
  testsupport::GffBuilder keeper("UTC ");
  keeper.Root().ExoString("Tag", "keeper").Int("BaseItem", 0);
  keeper.Root().List("ItemList").Add().ResRef("InventoryRes", "w_dagger");
  return keeper.Bytes();
}

// A script whose string number (bytes 13 to 16, big-endian) the mod fills in.
std::string Script() { return std::string("NCS V1.0B\0\0\0\x20\xFF\xFF\xFF\xFF", 17) + "code"; }

TEST_F(DryRunTest, AnExtendedFormModWithArchivesIsForetoldWithoutAChange) {
  // Two entries, numbered 0 and 1. The mod's own "Sword" matches entry 0 and is not added again,
  // so "Tide Blade" becomes entry 2. That is the 2 expected below in the sound set and in the
  // script's bytes.
  tmp.Write("game/dialog.tlk", testsupport::TlkBuilder().Add("Sword").Add("Welcome.").Build());
  // One row, so the row the mod adds gets index 1, which 2DAMEMORY1 then carries into the keeper's
  // BaseItem.
  tmp.Write("game/Override/weapons.2da",
            testsupport::TwoDABuilder().Columns({"label", "name"}).Row("0", {"Sword", "0"}).Build());
  tmp.Write("game/Override/picture.tga", "the player's picture");
  // Both resources are called keeper and differ only in their type number; the mod reaches them as
  // keeper.utc and keeper.ssf.
  tmp.Write("game/Modules/harbor.mod", testsupport::ErfBuilder()
                                           .Add("keeper", 2027, Keeper())
                                           .Add("keeper", 2060, testsupport::SsfBuilder().Set(6, 1).Build())
                                           .Build());
  tmp.Write("prog/backup/weapons.2da", "a backup an earlier install kept");
  // The sections feed each other: StrRef2 from the talk table is used by the new row, the script
  // and the sound set, and 2DAMEMORY1 from the new row by the keeper. The archive is spelled
  // modules\harbor.mod in one place and Modules/Harbor.mod in another, yet both must lead to the
  // one game/Modules/harbor.mod.
  WriteMod(
      "[Settings]\nFileExists=1\nInstallerMode=1\nConfirmMessage=N/A\nLogLevel=4\n"
      "[TLKList]\nStrRef1=0\nStrRef2=1\n"
      "[InstallList]\ninstall_harbor=modules\\harbor.mod\ninstall_override=override\n"
      "[install_harbor]\nFile0=shrine.utp\n"
      "[install_override]\nReplace0=picture.tga\n"
      "[2DAList]\nTable0=weapons.2da\n"
      "[weapons.2da]\nAddRow0=new_blade\n"
      "[new_blade]\nlabel=Blade\nname=StrRef2\n2DAMEMORY1=RowIndex\n"
      "[GFFList]\nFile0=keeper\n"
      "[keeper]\n!Destination=modules\\harbor.mod\n!Filename=keeper.utc\nTag=keeper_armed\n"
      "BaseItem=2DAMEMORY1\nAddField0=new_item\n"
      "[new_item]\nFieldType=Struct\nPath=ItemList\nTypeId=1\nAddField0=new_item_res\n"
      "[new_item_res]\nFieldType=ResRef\nLabel=InventoryRes\nValue=w_blade\n"
      "[HACKList]\nScript0=reward.ncs\n"
      "[reward.ncs]\n13=StrRef2\n"
      "[SSFList]\nFile0=keeper_sounds\n"
      "[keeper_sounds]\n!Destination=Modules/Harbor.mod\n!Filename=keeper.ssf\nSelected 2=StrRef2\n");
  tmp.Write("prog/kestrundata/append.tlk", testsupport::TlkBuilder().Add("Sword").Add("Tide Blade").Build());
  tmp.Write("prog/kestrundata/shrine.utp", testsupport::GffBuilder("UTP ").Bytes());
  tmp.Write("prog/kestrundata/picture.tga", "the mod's picture");
  tmp.Write("prog/kestrundata/reward.ncs", Script());

  // Only the game folder is named, so the dry run's list must hold no entry for the program's own
  // folder.
  const kestrun::TDryRunResult dry =
      ExpectDryRunForetellsTheRun([this](ScriptedWindow& window) { window.folders = {tmp.Text() + "game"}; }, {"game"});
  EXPECT_EQ(dry.run.Outcome, TStartOutcome::Finished);
  EXPECT_EQ(dry.run.ErrorCount + dry.run.WarningCount, 0);
  const std::string printed = Printed(dry.changes);
  // Samples of the text, one for each kind of change; the helper has already compared the whole
  // list with the real run's.
  for (const char* line : {"/game/Modules/harbor.mod: archive changed\n", "  keeper.utc changed\n",
                           "    ItemList\\1\\InventoryRes added: \"w_blade\"\n", "    Selected 2: \"none\" -> \"2\"\n",
                           "  shrine.utp added\n", "/game/Override/reward.ncs: file copied from the mod\n",
                           "  bytes 13-16 changed: \"ff ff ff ff\" -> \"00 00 00 02\"\n"}) {
    EXPECT_NE(printed.find(line), std::string::npos) << line << printed;
  }
}

TEST_F(DryRunTest, ARunThatFailsOrDoesNotStartIsForetoldToo) {
  tmp.Write("game/dialog.tlk", testsupport::TlkBuilder().Add("Old line").Build());
  tmp.Write("prog/kestrundata/append.tlk", testsupport::TlkBuilder().Add("New line").Build());
  // With this second table in the mod, the run also wants a dialogf.tlk in the game. There is
  // none, so it fails after dialog.tlk has been changed, which gives the first case its one
  // changed file.
  tmp.Write("prog/kestrundata/appendf.tlk", testsupport::TlkBuilder().Add("New line").Build());
  const std::string mod = "[Settings]\nFileExists=1\nInstallerMode=1\nConfirmMessage=Install?\n[TLKList]\nStrRef1=0\n";
  // The scripted answers alone make the cases differ. A window given no folder acts as a cancelled
  // picker, and a declined question ends the run before a folder is needed.
  const struct {
    const char* name;
    std::function<void(ScriptedWindow&)> answer;
    TStartOutcome outcome;
    size_t changedFiles;
  } cases[] = {
      {"the game has no dialogf.tlk: dialog.tlk is changed, then the run ends",
       [this](ScriptedWindow& window) {
         window.answers = {true};
         window.folders = {tmp.Text() + "game"};
       },
       TStartOutcome::Failed, 1},
      {"the game-folder picker is cancelled", [](ScriptedWindow& window) { window.answers = {true}; },
       TStartOutcome::Failed, 0},
      {"the question is declined", [](ScriptedWindow& window) { window.answers = {false}; }, TStartOutcome::NotStarted,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteMod(mod);
    const kestrun::TDryRunResult dry = ExpectDryRunForetellsTheRun(c.answer, {"game"});
    EXPECT_EQ(dry.run.Outcome, c.outcome);
    EXPECT_EQ(dry.changes.files.size(), c.changedFiles);
    // Each case starts from the player's own table again, the mod not installed.
    tmp.Write("game/dialog.tlk", testsupport::TlkBuilder().Add("Old line").Build());
    // Putting the table back is not enough, as the state a real run keeps for this game would
    // carry over into the next case. Where a case left no such folder, remove_all simply does
    // nothing.
    std::filesystem::remove_all(kestrun::StateFolder(tmp.Path() / "game"));
  }
}

TEST_F(DryRunTest, InPatcherModeAPickedFileIsLeftAsItWas) {
  tmp.Write("elsewhere/Weapons.2da",
            testsupport::TwoDABuilder().Columns({"label", "cost"}).Row("0", {"Sword", "100"}).Build());
  // With InstallerMode=0 the run asks for the file to change, so the window is given a file and no
  // folder. The picked name differs in case from the mod's weapons.2da.
  WriteMod(
      "[Settings]\nFileExists=1\nInstallerMode=0\nConfirmMessage=N/A\n"
      "[2DAList]\nTable0=weapons.2da\n[weapons.2da]\nChangeRow0=cheaper\n[cheaper]\nRowIndex=0\ncost=90\n");
  const kestrun::TDryRunResult dry = ExpectDryRunForetellsTheRun(
      [this](ScriptedWindow& window) { window.files = {tmp.Text() + "elsewhere/Weapons.2da"}; }, {"elsewhere"});
  // The whole text is compared, so listing the unchanged label cell would fail the test as well.
  EXPECT_EQ(Printed(dry.changes), tmp.Text() +
                                      "elsewhere/Weapons.2da: 2DA table changed\n"
                                      "  row 0 changed\n"
                                      "    cost: \"100\" -> \"90\"\n");
}

// A process that ended, as a killed dry run has; its id.
pid_t EndedProcess() {
  // Waiting for the child matters: until it is reaped, its id still belongs to a process entry and
  // would not look ended.
  const pid_t child = ::fork();
  // _exit skips exit handlers and stream flushing, so the child cannot print the test program's
  // buffered output a second time.
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// A killed dry run leaves its scratch folder behind; the next run, dry or real, deletes it.
TEST_F(DryRunTest, TheNextRunOfEitherKindDeletesTheScratchFolderOfAKilledDryRun) {
  tmp.Write("game/dialog.tlk", testsupport::TlkBuilder().Add("Sword").Build());
  WriteMod("[Settings]\nFileExists=1\nInstallerMode=1\nConfirmMessage=N/A\n[TLKList]\nStrRef1=0\n");
  tmp.Write("prog/kestrundata/append.tlk", testsupport::TlkBuilder().Add("Blade").Build());
  const testsupport::TempFolder temporary;
  // The runs look for leftover scratch folders in the temporary folder, so TMPDIR points them to
  // one that holds only what this test puts there.
  const testsupport::ScopedEnvironment useIt("TMPDIR", temporary.Path().c_str());
  // Dry comes first: it leaves the game unchanged, so the real run still finds a game without the
  // mod.
  for (const bool dry : {true, false}) {
    SCOPED_TRACE(dry ? "dry run" : "real run");
    // The name carries its owner's process id: for id 4321 it is the prefix followed by
    // "4321-abc123".
    const std::string left = kestrun::kDryRunScratchPrefix + std::to_string(EndedProcess()) + "-abc123";
    // A file two levels down, so the cleanup has to delete a folder that is not empty.
    temporary.Write(left + "/game/dialog.tlk", "the killed dry run's copy");
    ScriptedWindow window;
    window.folders = {tmp.Text() + "game"};
    const TStartOutcome outcome =
        dry ? kestrun::DryRunClick(Action(), window).run.Outcome : Action().BtnContinueClick(window).Outcome;
    EXPECT_EQ(outcome, TStartOutcome::Finished);
    EXPECT_FALSE(temporary.Exists(left));
  }
}

} // namespace
