/*
 * Tests the start action from the user's side: what showing the window, pressing the start button
 * and uninstalling do to the window, the log and the files on disk. Each test writes a mod into a
 * temporary folder, scripts the answers in a ScriptedWindow, calls the action and then checks the
 * returned outcome, the recorded boxes and events, and the files. Later tests hold run locks to
 * imitate a second run, and the journal tests install a mod first so that a repeated install, an
 * interrupted run or an uninstall has a record to work from.
 */
#include "patcher/app/StartAction.h"

#include "common/Errors.h"
#include "common/FolderLocks.h"
#include "patcher/engine/UPatchFileHandler.h"
#include "patcher/engine/UProgressLog.h"
#include "tests/patcher_app/ScriptedWindow.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TlkBuilder.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

using kestrun::TStartAction;
using kestrun::TStartOutcome;
using patcherapptest::ScriptedWindow;

class StartActionTest : public testsupport::TempFolderTest {
protected:
  void WriteIni(const std::string& text) const { tmp.Write("kestrundata/changes.ini", text); }
  // Each call builds a fresh action that has seen no earlier show or click. Tests that check what
  // carries over between calls keep one action in a variable.
  TStartAction Action() const { return TStartAction(tmp.Text(), "changes.ini", "info.rtf"); }

  // Its recordings pile up over the clicks of one test, so tests clear a list or replace the
  // window before checking a later click alone.
  ScriptedWindow window;
};

TEST(CommandLineNames, TakeAnIniFirstAndAnRtfSecondArgument) {
  const struct {
    std::vector<std::string> args;
    const char* ini;
    const char* rtf;
  } cases[] = {
      {{}, "changes.ini", "info.rtf"},
      {{"Mod.INI"}, "Mod.INI", "info.rtf"},
      {{"mod.ini.bak"}, "changes.ini", "info.rtf"},
      {{"readme.txt", "About.Rtf"}, "changes.ini", "About.Rtf"},
      {{"about.rtf"}, "changes.ini", "info.rtf"},
      {{"a.ini", "b.rtf", "c"}, "a.ini", "b.rtf"},
  };
  // Position and ending both count, and letter case does not: "about.rtf" as the first argument is
  // ignored, "About.Rtf" as the second is taken. "mod.ini.bak" does not end in .ini, so the
  // default name stays.
  for (const auto& c : cases) {
    const kestrun::TCommandLineNames names = kestrun::CommandLineNames(c.args);
    EXPECT_EQ(names.InstructionFileName, c.ini);
    EXPECT_EQ(names.DescriptionFileName, c.rtf);
  }
}

TEST_F(StartActionTest, ShowingTheWindowWarnsOfMissingFilesAndDisablesStart) {
  // Only the description is written at first, so the instruction file is the one thing to warn
  // about.
  tmp.Write("kestrundata/info.rtf", "{\\rtf1 about}");
  kestrun::TShowState state = Action().FormShow(window);
  EXPECT_EQ(window.warnings,
            (std::vector<std::string>{"WARNING! Cannot locate the INI file \"changes.ini\" with work instructions!"}));
  EXPECT_FALSE(state.StartEnabled);
  EXPECT_EQ(state.StartCaption, "&Start patching");
  EXPECT_EQ(state.WindowCaption, "TLK/2DA/GFF Patcher");

  window.warnings.clear();
  WriteIni("[Settings]\nInstallerMode=1\nWindowCaption=My Mod\n");
  // The instruction file is now there but other.rtf is not, so the caption of the window comes
  // from the file while the start button stays disabled and has no caption.
  state = TStartAction(tmp.Text(), "changes.ini", "other.rtf").FormShow(window);
  EXPECT_EQ(
      window.warnings,
      (std::vector<std::string>{"Unable to load the instructions text! Make sure the \"kestrundata\" folder containing "
                                "the \"other.rtf\" file is located in the same folder as this application."}));
  EXPECT_FALSE(state.StartEnabled);
  EXPECT_EQ(state.StartCaption, "");
  EXPECT_EQ(state.WindowCaption, "My Mod");

  window.warnings.clear();
  // With both files in place the same settings give the installer's button caption, because
  // InstallerMode is 1.
  state = Action().FormShow(window);
  EXPECT_TRUE(window.warnings.empty());
  EXPECT_TRUE(state.StartEnabled);
  EXPECT_EQ(state.StartCaption, "In&stall Mod");
  EXPECT_EQ(state.DescriptionPath, tmp.Text() + "kestrundata/info.rtf");
}

// Published mods name their data folder as they like: the warnings name the folder the player has.
TEST_F(StartActionTest, WarningsNameTheDataFolderByItsOwnName) {
  // The file exists but lacks the FileExists marker: showing the window therefore warns only of
  // the missing description, and the click adds the second warning.
  tmp.Write("Mod Files/changes.ini", "[Settings]\nLogLevel=3\n");
  TStartAction action(tmp.Text(), "changes.ini", "info.rtf", tmp.Text() + "Mod Files");
  action.FormShow(window);
  action.BtnContinueClick(window);
  EXPECT_EQ(window.warnings,
            (std::vector<std::string>{"Unable to load the instructions text! Make sure the \"Mod Files\" folder "
                                      "containing the \"info.rtf\" file is located in the same folder as this "
                                      "application.",
                                      "Unable to load the changes.ini file! Make sure the \"Mod Files\" folder is "
                                      "located in the same folder as this application."}));
}

TEST_F(StartActionTest, NoRunStartsWithoutTheFileExistsMarkerOrWhenTheQuestionIsDeclined) {
  // The file is readable, yet without FileExists=1 the click reports it as one that could not be
  // loaded.
  WriteIni("[Settings]\nLogLevel=3\n");
  TStartAction action = Action();
  EXPECT_EQ(action.BtnContinueClick(window).Outcome, TStartOutcome::NotStarted);
  EXPECT_EQ(window.warnings, (std::vector<std::string>{"Unable to load the changes.ini file! Make sure the "
                                                       "\"kestrundata\" folder is located in the same folder as this "
                                                       "application."}));
  EXPECT_TRUE(window.questions.empty());
  // An action counts as finished even when its click started no run.
  EXPECT_TRUE(action.Finished());

  // No ConfirmMessage is given, so the default question is the one asked and declined.
  WriteIni("[Settings]\nFileExists=1\n");
  window.answers = {false};
  EXPECT_EQ(Action().BtnContinueClick(window).Outcome, TStartOutcome::NotStarted);
  EXPECT_EQ(window.questions,
            (std::vector<std::string>{"This will start patching the necessary game files. Do you want to do this?"}));
  // One "ended" for each of the two clicks and no start event between them: closing steps run even
  // when nothing was started.
  EXPECT_EQ(window.events, (std::vector<std::string>{"ended", "ended"}));
  EXPECT_FALSE(tmp.Exists("installlog.rtf"));
}

// The window reads the instruction file when it is shown; an author who edits it before pressing the
// button must get the edited file, in the click and in the run alike.
TEST_F(StartActionTest, TheClickAndTheRunFollowAnInstructionFileEditedAfterTheWindowWasShown) {
  tmp.Write("kestrundata/info.rtf", "{\\rtf1 about}");
  WriteIni("[Settings]\nFileExists=1\nConfirmMessage=N/A\n");
  // The same action is shown and clicked. A fresh one would read the edited file anyway and prove
  // nothing.
  TStartAction action = Action();
  action.FormShow(window);
  // The edit is visible in two places: the question shows that the click read the new file, and
  // "Installer" in the closing message shows that the run used the new mode.
  WriteIni("[Settings]\nFileExists=1\nConfirmMessage=Sure?\nInstallerMode=1\nLogLevel=4\n");
  window.answers = {true};
  EXPECT_EQ(action.BtnContinueClick(window).Outcome, TStartOutcome::Finished);
  EXPECT_EQ(window.questions, (std::vector<std::string>{"Sure?"}));
  EXPECT_EQ(window.infos, (std::vector<std::string>{"The Installer is finished. Please check the progress log to "
                                                    "ensure no errors or warnings occured."}));
}

TEST_F(StartActionTest, NotApplicableSkipsTheQuestionOnlyInUpperCase) {
  WriteIni("[Settings]\nFileExists=1\nConfirmMessage=N/A\n");
  EXPECT_EQ(Action().BtnContinueClick(window).Outcome, TStartOutcome::Finished);
  EXPECT_TRUE(window.questions.empty());
  EXPECT_EQ(window.infos, (std::vector<std::string>{"The Patcher is finished. Please check the progress log to ensure "
                                                    "no errors or warnings occured."}));

  // In lower case the value is an ordinary message, so "n/a" itself is put to the user as the
  // question.
  WriteIni("[Settings]\nFileExists=1\nConfirmMessage=n/a\nInstallerMode=1\n");
  window.answers = {true};
  window.infos.clear();
  EXPECT_EQ(Action().BtnContinueClick(window).Outcome, TStartOutcome::Finished);
  EXPECT_EQ(window.questions, (std::vector<std::string>{"n/a"}));
  EXPECT_EQ(window.infos, (std::vector<std::string>{"The Installer is finished. Please check the progress log to "
                                                    "ensure no errors or warnings occured."}));
}

TEST_F(StartActionTest, TheShownLogIsSavedBesideTheProgramInTheChosenForm) {
  // An older log is already there, to show that saving replaces it instead of adding to it.
  tmp.Write("installlog.rtf", "an older log");
  WriteIni("[Settings]\nFileExists=1\nConfirmMessage=N/A\n");
  kestrun::TStartResult result = Action().BtnContinueClick(window);
  ASSERT_EQ(result.SavedLog, tmp.Text() + "installlog.rtf");
  // The file has to be exactly the document made from the lines that the view received.
  EXPECT_EQ(tmp.Read("installlog.rtf"), kestrun::RichLogDocument(window.rich.Lines()));
  EXPECT_EQ(window.rich.Lines().size(), 2u);
  EXPECT_EQ(window.events, (std::vector<std::string>{"start rich", "ended"}));

  WriteIni("[Settings]\nFileExists=1\nConfirmMessage=N/A\nPlaintextLog=1\n");
  window.events.clear();
  result = Action().BtnContinueClick(window);
  ASSERT_EQ(result.SavedLog, tmp.Text() + "installlog.txt");
  EXPECT_EQ(tmp.Read("installlog.txt"), kestrun::PlainLogDocument(window.plain.Lines()));
  EXPECT_EQ(window.events, (std::vector<std::string>{"start plain", "ended"}));

  // LogLevel 0: nothing logged, the plain view not shown, nothing saved.
  std::filesystem::remove(tmp.Path() / "installlog.txt");
  WriteIni("[Settings]\nFileExists=1\nConfirmMessage=N/A\nPlaintextLog=1\nLogLevel=0\n");
  window.events.clear();
  // The run counts as finished although there is no log to save.
  result = Action().BtnContinueClick(window);
  EXPECT_EQ(result.Outcome, TStartOutcome::Finished);
  EXPECT_FALSE(result.SavedLog);
  EXPECT_FALSE(tmp.Exists("installlog.txt"));
  EXPECT_EQ(window.events, (std::vector<std::string>{"start rich", "ended"}));
}

TEST_F(StartActionTest, AnEngineFailureIsShownWithItsTagAndTheLogIsStillSaved) {
  // InstallerMode makes the run ask for the game folder. No folder is scripted, so the picker
  // answers with an empty string and the run stops with the GEN-6 error.
  WriteIni("[Settings]\nFileExists=1\nConfirmMessage=N/A\nInstallerMode=1\nPlaintextLog=1\n[TLKList]\nStrRef0=0\n");
  tmp.Write("kestrundata/append.tlk", testsupport::TlkBuilder().Add("x").Build());
  const kestrun::TStartResult result = Action().BtnContinueClick(window); // the folder picker is cancelled
  EXPECT_EQ(result.Outcome, TStartOutcome::Failed);
  EXPECT_EQ(result.ErrorCount, 1);
  EXPECT_EQ(window.warnings,
            (std::vector<std::string>{"An error occured! Error! Invalid game folder specified! (GEN-6)"}));
  EXPECT_TRUE(window.infos.empty());
  const std::string saved = tmp.Read("installlog.txt");
  // Compares from the last error tag to the end of the file, which leaves out whatever stands
  // before the tag and shows that nothing was logged after the error.
  EXPECT_EQ(saved.substr(saved.rfind(" [Error]")), " [Error] \tError! Invalid game folder specified! (GEN-6)\n");
}

TEST_F(StartActionTest, AnyOtherFailureIsReturnedAfterTheClosingStepsAndTheSaving) {
  // 99999999999 is far beyond 2147483647, the largest 32-bit signed integer, so reading the number
  // fails in the middle of the run.
  WriteIni("[Settings]\nFileExists=1\nConfirmMessage=N/A\nPlaintextLog=1\n[TLKList]\nStrRef1=99999999999\n");
  TStartAction action = Action();
  const kestrun::TStartResult result = action.BtnContinueClick(window);
  EXPECT_EQ(result.Outcome, TStartOutcome::Failed);
  // Such a failure is handed back in the result and no box is shown for it, unlike the tagged
  // error in the test above.
  EXPECT_EQ(result.UnlistedFailure, "'99999999999' is not a valid integer value");
  EXPECT_EQ(result.SavedLog, tmp.Text() + "installlog.txt");
  EXPECT_TRUE(window.warnings.empty());
  EXPECT_EQ(window.events, (std::vector<std::string>{"start plain", "ended"}));
  EXPECT_TRUE(action.Finished());
  EXPECT_TRUE(tmp.Exists("installlog.txt"));
}

TEST_F(StartActionTest, ALogThatCannotBeSavedIsReturnedWithTheRunsOutcome) {
  WriteIni("[Settings]\nFileExists=1\nConfirmMessage=N/A\n");
  // A folder occupying the log's name makes writing the file fail while the run itself can still
  // succeed.
  tmp.MakeFolder("installlog.rtf");
  const kestrun::TStartResult result = Action().BtnContinueClick(window);
  EXPECT_EQ(result.Outcome, TStartOutcome::Finished);
  EXPECT_FALSE(result.SavedLog);
  ASSERT_TRUE(result.LogSaveFailure);
  // Only the path and the colon are checked; the reason that follows is left open.
  EXPECT_NE(result.LogSaveFailure->find(tmp.Text() + "installlog.rtf: "), std::string::npos) << *result.LogSaveFailure;
  EXPECT_EQ(window.events, (std::vector<std::string>{"start rich", "ended"}));
}

TEST_F(StartActionTest, AnotherRunInTheProgramFolderRefusesTheStart) {
  WriteIni("[Settings]\nFileExists=1\n");
  tmp.Write("installlog.rtf", "the other run's log");
  // The lock is held by this object until the test ends, so it is still in force during the click.
  common::FolderLocks otherRun(kestrun::kRunLockFileName);
  ASSERT_TRUE(otherRun.Acquire(tmp.Path()));
  // Agrees to the start question, so that the outcome cannot be mistaken for a declined one.
  window.answers = {true};
  TStartAction action = Action();
  const kestrun::TStartResult result = action.BtnContinueClick(window);
  EXPECT_EQ(result.Outcome, TStartOutcome::Refused);
  EXPECT_EQ(window.warnings,
            (std::vector<std::string>{"An error occured! Error! Another run of Kestrun or Unweave is working in " +
                                      tmp.Text() + ", wait until it has finished! (GEN-13)"}));
  EXPECT_EQ(window.events, (std::vector<std::string>{"ended"})) << "no run started: the start button stays usable";
  EXPECT_TRUE(window.rich.Lines().empty());
  EXPECT_FALSE(result.SavedLog);
  // The refused start must neither replace nor extend the log, which belongs to the run holding
  // the lock.
  EXPECT_EQ(tmp.Read("installlog.rtf"), "the other run's log");
  EXPECT_TRUE(action.Finished());
}

TEST_F(StartActionTest, AnotherRunInTheGameFolderEndsTheRunBeforeTheGameIsTouched) {
  WriteIni("[Settings]\nFileExists=1\nConfirmMessage=N/A\nInstallerMode=1\nPlaintextLog=1\n[TLKList]\nStrRef0=0\n");
  tmp.Write("kestrundata/append.tlk", testsupport::TlkBuilder().Add("x").Build());
  // Kept so that the game's table can be compared byte for byte after the refusal.
  const std::string table = testsupport::TlkBuilder().Add("y").Build();
  tmp.Write("game/dialog.tlk", table);
  // A partial file of the run in progress: a start that is refused must not clear it away as a
  // leftover.
  tmp.Write("game/.dialog.tlk.abcd1234.kst-partial", "the other run's file in progress");
  window.folders = {tmp.Text() + "game"};
  common::FolderLocks otherRun(kestrun::kRunLockFileName);
  // Only the game folder is locked. The program folder is free, so the action can claim it and has
  // to release it again when the game folder is refused.
  ASSERT_TRUE(otherRun.Acquire(tmp.Path() / "game"));

  const kestrun::TStartResult result = Action().BtnContinueClick(window);
  EXPECT_EQ(result.Outcome, TStartOutcome::Refused);
  const std::string refusal = "Error! Another run of Kestrun or Unweave is working in " + tmp.Text() +
                              "game/, wait until it has finished! (GEN-13)";
  EXPECT_EQ(window.warnings, (std::vector<std::string>{"An error occured! " + refusal}));
  EXPECT_EQ(tmp.Read("game/dialog.tlk"), table);
  EXPECT_EQ(tmp.Read("game/.dialog.tlk.abcd1234.kst-partial"), "the other run's file in progress");
  // The game folder holds the mod's record, so it is claimed before the run starts, as the program folder is.
  EXPECT_EQ(window.events, (std::vector<std::string>{"ended"})) << "no run started";
  EXPECT_FALSE(result.SavedLog);
  EXPECT_FALSE(tmp.Exists("game/.kestrun")) << "not even the record is begun";
  EXPECT_FALSE(tmp.Exists(kestrun::kRunLockFileName)) << "the program folder is let go";
}

TEST_F(StartActionTest, AModUnpackedIntoTheGameFolderWorksInOneFolder) {
  WriteIni("[Settings]\nFileExists=1\nConfirmMessage=N/A\nInstallerMode=1\n[TLKList]\nStrRef0=0\n");
  tmp.Write("kestrundata/append.tlk", testsupport::TlkBuilder().Add("x").Build());
  tmp.Write("dialog.tlk", testsupport::TlkBuilder().Add("y").Build());
  // The game folder is the program folder here, so one run needs the same folder in both roles and
  // must not be refused by its own lock.
  window.folders = {tmp.Text()};
  const kestrun::TStartResult result = Action().BtnContinueClick(window);
  EXPECT_EQ(result.Outcome, TStartOutcome::Finished) << (window.warnings.empty() ? "" : window.warnings.front());
  // No lock file may stay behind in the shared folder after the run.
  EXPECT_FALSE(tmp.Exists(kestrun::kRunLockFileName));
}

// An installer mod that appends one string to the game's talk table.
class JournalStepTest : public StartActionTest {
protected:
  // ConfirmMessage=N/A removes the start question, so the questions recorded in these tests come
  // from the journal handling or the uninstall.
  void SetUp() override {
    WriteIni("[Settings]\nFileExists=1\nConfirmMessage=N/A\nInstallerMode=1\n[TLKList]\nStrRef0=0\n");
    tmp.Write("kestrundata/append.tlk", testsupport::TlkBuilder().Add("the mod's line").Build());
    tmp.Write("game/dialog.tlk", original);
  }

  kestrun::TStartResult Install(std::deque<bool> answers) {
    // A new window and a new action make each call like a fresh start of the program: an earlier
    // install can be noticed only through what it left on disk. The recordings then belong to the
    // latest call alone.
    window = ScriptedWindow();
    window.answers = std::move(answers);
    window.folders = {tmp.Text() + "game"};
    return Action().BtnContinueClick(window);
  }

  const std::string original = testsupport::TlkBuilder().Add("the player's line").Build();
};

TEST_F(JournalStepTest, ASecondInstallAsksToReinstallBeforeAnythingChanges) {
  ASSERT_EQ(Install({}).Outcome, TStartOutcome::Finished);
  const std::string installed = tmp.Read("game/dialog.tlk");
  ASSERT_NE(installed, original);

  // Declining must leave the table as the first install made it, with no run started.
  EXPECT_EQ(Install({false}).Outcome, TStartOutcome::AlreadyInstalled);
  EXPECT_EQ(window.questions,
            (std::vector<std::string>{
                "This mod is already installed. Do you want to uninstall it first and then install it again?"}));
  EXPECT_EQ(window.events, (std::vector<std::string>{"ended"})) << "no run started";
  EXPECT_EQ(tmp.Read("game/dialog.tlk"), installed);

  // Agreeing puts the original table back and then installs again. Appending one string to the
  // original gives the same bytes as the first time, while appending to the installed table would
  // give a third entry.
  const kestrun::TStartResult again = Install({true});
  EXPECT_EQ(again.Outcome, TStartOutcome::Finished);
  EXPECT_EQ(again.ErrorCount + again.WarningCount, 0);
  EXPECT_EQ(tmp.Read("game/dialog.tlk"), installed) << "the string is appended once, not twice";
  EXPECT_NE(tmp.Read("installlog.rtf").find("Restored dialog.tlk as it was before the mod."), std::string::npos);
}

TEST_F(JournalStepTest, AnInterruptedRunIsPutBackFirstWhenTheUserAgrees) {
  // What a run killed just after it replaced the talk table leaves.
  ASSERT_EQ(Install({}).Outcome, TStartOutcome::Finished);
  const std::string installed = tmp.Read("game/dialog.tlk");
  // The record's file is found from the game folder and a key made of the mod's settings,
  // instruction file name and data folder. These have to match what the run used, or the path
  // would point to another record.
  const std::filesystem::path file = kestrun::JournalFile(
      {tmp.Path() / "game",
       kestrun::ModRecordKey(kestrun::ReadSettings(common::IniFile::Load(tmp.Path() / "kestrundata/changes.ini")), "",
                             "changes.ini", tmp.Path() / "kestrundata")});
  const std::string journal = common::ReadWholeFile(file);
  // Cuts the journal at its last "end" line, so "a", "end" becomes just "a". Without that closing
  // line the record reads as a run that never finished.
  testsupport::WriteFileBytes(file, journal.substr(0, journal.rfind("end\n")));

  // Declining leaves the half-finished state alone: the outcome says so and the table keeps its
  // bytes.
  EXPECT_EQ(Install({false}).Outcome, TStartOutcome::Interrupted);
  ASSERT_EQ(window.questions.size(), 1u);
  EXPECT_NE(window.questions[0].find("was interrupted before it finished"), std::string::npos);
  EXPECT_EQ(tmp.Read("game/dialog.tlk"), installed);

  EXPECT_EQ(Install({true}).Outcome, TStartOutcome::Finished);
  // The same bytes as after the first install mean that the string was appended to the restored
  // table, not to the one that already had it.
  EXPECT_EQ(tmp.Read("game/dialog.tlk"), installed);
  EXPECT_EQ(tmp.Read("backup/dialog.tlk"), original) << "the backup is the player's file";
}

TEST_F(JournalStepTest, UninstallPutsBackTheGameAndAsksBeforeOverwritingLaterChanges) {
  ASSERT_EQ(Install({}).Outcome, TStartOutcome::Finished);
  // Makes the table differ from what the install wrote, which is what the uninstall has to report
  // as a conflict.
  tmp.Write("game/dialog.tlk", "changed by hand since");

  // The record is the game folder's: the uninstall asks for it as an install does.
  window = ScriptedWindow();
  // The first answer agrees to the uninstall, the second refuses to overwrite the changed file.
  window.answers = {true, false};
  window.folders = {tmp.Text() + "game"};
  kestrun::TUndoReport report = Action().UninstallClick(window);
  EXPECT_EQ(report.Conflicts, 1);
  EXPECT_EQ(tmp.Read("game/dialog.tlk"), "changed by hand since");
  ASSERT_EQ(window.questions.size(), 2u);
  EXPECT_NE(window.questions[1].find("1 files changed since the mod was installed"), std::string::npos);

  // The declined attempt must have kept the record, since this second uninstall still needs it to
  // find the original table.
  window = ScriptedWindow();
  window.answers = {true, true};
  window.folders = {tmp.Text() + "game"};
  report = Action().UninstallClick(window);
  EXPECT_EQ(tmp.Read("game/dialog.tlk"), original);
  EXPECT_EQ(window.infos, (std::vector<std::string>{"The mod is uninstalled: 1 files put back, 0 removed."}));
  ASSERT_FALSE(window.rich.Lines().empty());
  // Reads the last line of the log, which has to mention that a later change was overwritten.
  EXPECT_EQ(window.rich.Lines().back().Message,
            "Restored dialog.tlk as it was before the mod, although it had changed since.");
}

} // namespace
