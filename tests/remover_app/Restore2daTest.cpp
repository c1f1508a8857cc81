/*
 * Runs the remover end to end on a temporary program folder and game folder, and checks how it
 * puts a saved 2DA table back into the game. The usual path is Prepare, then the game's files,
 * then Run with scripted answers, after which the tests compare the question boxes, the report
 * lines and the files on disk. The first answer goes to the box that opens the run, so the table's
 * own question is Boxes[1]. For game 1 the wording depends on whether the table lies in the
 * override; game 2 also offers a cancel button and, on No, a file dialog. The later tests make
 * steps fail and check which copies survive.
 */
#include "remover/app/RemovalRun.h"

#include "remover/app/Common.h"
#include "remover/app/RemovalReport.h"
#include "tests/remover_app/RemoverTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace removertest;
using unweave::TMsgBoxExParams;
using unweave::TRunOutcome;
using Lines = std::vector<std::string>;

// Answers are button positions counted from zero, so Cancel, the third button, is 2 after Yes (0)
// and No (1). Only the three-button question of game 2 is answered with it here.
constexpr int32_t kCancel = 2;

// The patcher's backup of appearance.2da beside the program, 2DA restoration on, for game `game`.
class Restore2daTest : public RemoverFixture {
protected:
  // Must come before Run, which loads the ini file written here. It makes no override folder, so a
  // test that needs one adds it. The list may name more tables than the one backup written here,
  // which is how a missing backup is set up.
  void Prepare(int game, const std::string& list = "appearance.2da") {
    tmp.Write("prog/backup/appearance.2da", "backup");
    WriteIni({"#game=" + std::to_string(game), "#qrestore_2da=1", "#qrestore_2da_files=" + list});
    RegisterGame();
  }
  // Content of a file in the folder where the remover keeps its copies, which lies beside the
  // program and not in the game.
  std::string Kept(const std::string& name) const { return tmp.Read("prog/Backup Uninstall/" + name); }
};

// The full path for game 1: the first kYes starts the removal, the second accepts replacing the
// table.
TEST_F(Restore2daTest, TableInOverrideIsReplacedAfterQuestionE) {
  Prepare(1);
  GameFile("override/appearance.2da", "current");
  ASSERT_EQ(Run({kYes, kYes}), TRunOutcome::ReportWritten);
  const TMsgBoxExParams& question = ui.Boxes[1];
  EXPECT_EQ(question.sTitle, "Confirm appearance.2da replacement");
  EXPECT_EQ(question.iIcon, 2);
  EXPECT_EQ(question.iButtons, 2);
  // With two buttons counted from zero, 1 is No, so pressing Enter does not replace the table. The
  // three-button question of game 2 has 2 here, its Cancel.
  EXPECT_EQ(question.DefaultButton_MinusOne, 1);
  EXPECT_EQ(question.lngButtonWidth, 1300);
  EXPECT_EQ(question.lRequestedWidth, 7500);
  EXPECT_EQ(question.sPrompt,
            "2da replacement is enabled. Would you like to replace the \\cf5 appearance.2da\\cf1  in the override "
            "with the backup copy generated when you installed this mod?\\par \r\n\\par \r\n\\cf10\\ul\\b "
            "NOTE:\\b0\\ulnone\\cf1  The \\cf5 appearance.2da\\cf1  in the override will be backed up in a folder "
            "named \\cf5 Backup Uninstall\\cf1\\ located in the folder this program is being run from.\\par \r\n"
            "\\par \r\n\\cf10\\ul\\b NOTE ALSO:\\b0\\ulnone\\cf2  If you have installed \\i any\\i0  mods "
            "that have altered the \\cf5 appearance.2da \\cf2 since you installed this one then replacing it is "
            "probably a bad idea and \\b UNLESS\\b0  you \\b REALLY\\b0\\ know what you are doing then you are "
            "advised \\b NOT\\b0  to replace it.");
  // The order matters as much as the text: the game's table is copied away before it is deleted,
  // and the backup is copied under its longer name before it is moved into the game. The strings
  // are compared exactly, including where a space follows a colour code and where none does.
  EXPECT_EQ(ReportLines("QRestore2da"),
            (Lines{"\\cf1 QRestore2da: \\cf3 FileCopy \\cf1Override\\\\appearance.2da\\cf3  to \\cf1 Backup "
                   "Uninstall\\\\appearance.2da\\par",
                   "\\cf1 QRestore2da: \\cf3 Delete Successful - \\cf1 Override\\\\appearance.2da\\par",
                   "\\cf1 QRestore2da: \\cf3 FileCopy \\cf1 Backup\\\\appearance.2da\\cf3  to \\cf1 Backup "
                   "Uninstall\\\\original install backup.appearance.2da\\par",
                   "\\cf1 QRestore2da: \\cf3 Renamed \\cf1 Backup\\\\appearance.2da\\cf3  to \\cf1 "
                   "Override\\\\appearance.2da\\par"}));
  EXPECT_EQ(tmp.Read("game/override/appearance.2da"), "backup");
  EXPECT_EQ(Kept("appearance.2da"), "current");
  EXPECT_EQ(Kept("original install backup.appearance.2da"), "backup");
  // The backup is moved and not copied, so it leaves its folder; the copy named "original install
  // backup." is what remains of it beside the program.
  EXPECT_FALSE(tmp.Exists("prog/backup/appearance.2da"));
  EXPECT_EQ(errors, 0);
}

TEST_F(Restore2daTest, DeclinedQuestionE) {
  Prepare(1);
  GameFile("override/appearance.2da", "current");
  ASSERT_EQ(Run({kYes, kNo}), TRunOutcome::ReportWritten);
  EXPECT_EQ(ReportLines("QRestore2da"),
            Lines{"\\cf1 QRestore2da: \\cf5 User declined \\cf1 appearance.2da\\cf5  replacement.\\par"});
  EXPECT_EQ(tmp.Read("game/override/appearance.2da"), "current");
  // The folder for kept copies is made only once a replacement has been accepted, so a refusal
  // leaves no trace on disk.
  EXPECT_FALSE(tmp.Exists("prog/Backup Uninstall"));
}

// With an empty override there is nothing to keep or delete, so the report has two lines instead
// of four: the copy of the backup and its move.
TEST_F(Restore2daTest, FirstGameWithoutTheTableAsksG1) {
  Prepare(1);
  tmp.MakeFolder("game/override");
  ASSERT_EQ(Run({kYes, kYes}), TRunOutcome::ReportWritten);
  EXPECT_EQ(ui.Boxes[1].sPrompt,
            "2da replacement is enabled.\\par \r\nHowever, no \\cf5 appearance.2da\\cf1  was found in the override."
            "\\par \r\n\\par \r\nRestore the backup \\cf5 appearance.2da\\cf1  anyway?");
  EXPECT_EQ(ui.Boxes[1].lRequestedWidth, -1);
  EXPECT_EQ(ReportLines("QRestore2da"),
            (Lines{"\\cf1 QRestore2da: \\cf3 FileCopy \\cf1 Backup\\\\appearance.2da\\cf3  to \\cf1 Backup "
                   "Uninstall\\\\original install backup.appearance.2da\\par",
                   "\\cf1 QRestore2da: \\cf3 Renamed \\cf1 Backup\\\\appearance.2da\\cf3  to \\cf1 "
                   "Override\\\\appearance.2da\\par"}));
  EXPECT_EQ(tmp.Read("game/override/appearance.2da"), "backup");
  EXPECT_EQ(Kept("original install backup.appearance.2da"), "backup");
}

// Here the override folder does not exist at all, and the same question is still asked. Declining
// it gives another line than declining the replacement of a table that was found.
TEST_F(Restore2daTest, DeclinedG1) {
  Prepare(1);
  ASSERT_EQ(Run({kYes, kNo}), TRunOutcome::ReportWritten);
  EXPECT_EQ(ReportLines("QRestore2da"), Lines{"\\cf1 QRestore2da: \\cf4 No 2das found in override. \\cf1 "
                                              "appearance.2da\\cf4  not restored.\\par"});
  EXPECT_TRUE(tmp.Exists("prog/backup/appearance.2da"));
}

// A copy left by an earlier run is deleted before the new one is written. That adds one line to
// the usual two for a game without the table, hence three.
TEST_F(Restore2daTest, EarlierOriginalInstallBackupIsReplaced) {
  Prepare(1);
  tmp.MakeFolder("game/override");
  tmp.Write("prog/Backup Uninstall/original install backup.appearance.2da", "stale");
  ASSERT_EQ(Run({kYes, kYes}), TRunOutcome::ReportWritten);
  const Lines lines = ReportLines("QRestore2da");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0],
            "\\cf1 QRestore2da: \\cf3 Delete Successful - \\cf1 Backup Uninstall\\\\original install "
            "backup.appearance.2da\\par");
  EXPECT_EQ(Kept("original install backup.appearance.2da"), "backup");
}

// For game 2 a table below the override counts as found, and the backup goes back into that same
// subfolder, not to the top of the override.
TEST_F(Restore2daTest, SecondGameFindsTheTableInASubfolder) {
  Prepare(2);
  GameFile("override/sub/appearance.2da", "current");
  ASSERT_EQ(Run({kYes, kYes}), TRunOutcome::ReportWritten);
  const TMsgBoxExParams& question = ui.Boxes[1];
  EXPECT_EQ(question.iButtons, 3);
  EXPECT_EQ((Lines{question.sButtonText1, question.sButtonText2, question.sButtonText3}),
            (Lines{"&Yes", "&No", "&Cancel"}));
  EXPECT_EQ(question.DefaultButton_MinusOne, 2);
  EXPECT_EQ(question.lRequestedWidth, 7500);
  // The temporary folder's path is not fixed, so the expected text is built with the program's own
  // display helpers.
  const std::string located =
      unweave::DoubleSlash(unweave::HostDisplayForm(Game() / "override" / "sub" / "appearance.2da"));
  EXPECT_NE(question.sPrompt.find("located at \\cf5 \\par \r\n" + located + "\\cf1 with the backup copy"),
            std::string::npos);
  EXPECT_EQ(ReportLines("QRestore2da"),
            (Lines{"\\cf1 QRestore2da: \\cf3 FileCopy \\cf1 Override\\\\Sub\\\\appearance.2da\\cf3  to \\cf1 Backup "
                   "Uninstall\\\\appearance.2da\\par",
                   "\\cf1 QRestore2da: \\cf3 Delete Successful - \\cf1 Override\\\\Sub\\\\appearance.2da\\par",
                   "\\cf1 QRestore2da: \\cf3 FileCopy \\cf1 Backup\\\\appearance.2da\\cf3  to \\cf1 Backup "
                   "Uninstall\\\\original install backup.appearance.2da\\par",
                   "\\cf1 QRestore2da: \\cf3 Renamed \\cf1 Backup\\\\appearance.2da\\cf3  to \\cf1 "
                   "Override\\\\Sub\\\\appearance.2da\\par"}));
  EXPECT_EQ(tmp.Read("game/override/sub/appearance.2da"), "backup");
}

TEST_F(Restore2daTest, SecondGameAsksG2EvenWithoutAFind) {
  Prepare(2);
  tmp.MakeFolder("game/override");
  ASSERT_EQ(Run({kYes, kCancel}), TRunOutcome::ReportWritten);
  // With no table found the path is empty, so the line break is followed directly by the next
  // colour code. Game 1 asks a different question in this case.
  EXPECT_NE(ui.Boxes[1].sPrompt.find("located at \\cf5 \\par \r\n\\cf1 with the backup copy"), std::string::npos);
  EXPECT_EQ(ReportLines("QRestore2da"), Lines{"\\cf1 QRestore2da: appearance.2da\\cf4  replacement aborted.\\par"});
  EXPECT_TRUE(tmp.Exists("prog/backup/appearance.2da"));
}

// The three answers are yes to the removal, no to the offered place, which opens the file dialog,
// and no to giving up after a bad pick, which opens it again. The first pick has another name and
// was never created; the second is the real table outside the override, and the backup is then
// moved there.
TEST_F(Restore2daTest, LocateAsksAgainAfterAWrongFile) {
  Prepare(2);
  GameFile("modules/appearance.2da", "current");
  ui.Picks = {{(tmp.Path() / "game/modules/spells.2da").string(), false},
              {(tmp.Path() / "game/modules/appearance.2da").string(), false}};
  ASSERT_EQ(Run({kYes, kNo, kNo}), TRunOutcome::ReportWritten);
  EXPECT_EQ(ui.OpenDialogs.size(), 2u);
  EXPECT_EQ(ui.OpenDialogs[0], "Locate appearance.2da|2da Files (*.2da)|*.2da|" + (Game() / "override").string() + "/");
  const TMsgBoxExParams& invalid = ui.Boxes[2];
  EXPECT_EQ(invalid.sTitle, "Hmm");
  EXPECT_EQ(invalid.sPrompt,
            "Invalid file - Would you like to abort this \\cf5 appearance.2da\\cf1  replacement "
            "operation?");
  EXPECT_EQ(invalid.DefaultButton_MinusOne, 1);
  EXPECT_EQ(invalid.lRequestedWidth, -1);
  const Lines lines = ReportLines("QRestore2da");
  // Once a table is picked by hand the steps are the usual four: copy, delete, copy of the backup,
  // move.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0],
            "\\cf1 QRestore2da: \\cf3 FileCopy \\cf1 Modules\\\\appearance.2da\\cf3  to \\cf1 Backup "
            "Uninstall\\\\appearance.2da\\par");
  EXPECT_EQ(lines[3],
            "\\cf1 QRestore2da: \\cf3 Renamed \\cf1Backup\\\\appearance.2da\\cf3  to \\cf1 Modules\\\\appearance.2da"
            "\\par");
  EXPECT_EQ(tmp.Read("game/modules/appearance.2da"), "backup");
}

// Answering Yes to giving up is reported, while closing that box ends the replacement without a
// line. Either way the dialog is not opened again and the backup stays.
TEST_F(Restore2daTest, LocateAbortedOrClosed) {
  struct Case {
    std::deque<int32_t> answers;
    Lines lines;
  };
  const std::vector<Case> cases = {
      {{kYes, kNo, kYes}, {"\\cf1 QRestore2da: \\cf5 User aborted 2da replacement for \\cf1 appearance.2da\\par"}},
      {{kYes, kNo, kClosed}, {}},
  };
  for (const Case& c : cases) {
    Prepare(2);
    // The fake collects calls, so without a new one the second case would count two dialogs
    // instead of one.
    ui = TFakeUi();
    ui.Picks = {{"", true}}; // a failed dialog counts as a wrong file
    ASSERT_EQ(Run(c.answers), TRunOutcome::ReportWritten);
    EXPECT_EQ(ReportLines("QRestore2da"), c.lines);
    EXPECT_EQ(ui.OpenDialogs.size(), 1u);
    EXPECT_TRUE(tmp.Exists("prog/backup/appearance.2da"));
  }
}

TEST_F(Restore2daTest, BackupGoneSinceStartFailsCopyAndMove) {
  Prepare(1);
  GameFile("override/appearance.2da", "current");
  // Loading is done by hand because the backup must vanish between loading and running. Run does
  // both in one go, and with no backup at load time the table's question would not come up, as
  // NoBackupsAtAll shows.
  loaded = Load();
  fs::remove(Prog() / "backup" / "appearance.2da");
  ui.Answers = {kYes, kYes};
  unweave::TRemovalRun run(loaded.Data, ui, registry, steam, Prog());
  ASSERT_EQ(run.cmdRemoveMod_Click(), TRunOutcome::ReportWritten);
  report = run.Report().Report;
  const Lines lines = ReportLines("QRestore2da");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2],
            "\\cf1 QRestore2da: \\cf10 Failure Copying \\cf1 Backup\\\\appearance.2da\\cf10  to \\cf1 Backup "
            "Uninstall\\\\original install backup.appearance.2da - \\cf7 Error: 2  No such file or directory\\par");
  EXPECT_EQ(lines[3],
            "\\cf1 QRestore2da: \\cf10 Failure Renaming \\cf1 Backup\\\\appearance.2da\\cf10  to \\cf1 "
            "Override\\\\appearance.2da - \\cf7Error: 2  No such file or directory\\par");
  EXPECT_EQ(run.Report().ErrorCount, 2); // the failed copy counts as well as the failed move
  // The game's own table was copied before the missing backup was needed, so its content survives
  // the two failures.
  EXPECT_EQ(Kept("appearance.2da"), "current");
}

// The table in the game is deleted only once its copy is kept in "Backup Uninstall": when the folder cannot be
// made or the copy cannot be written, the failure is counted and shown, and the table and the patcher's backup
// stay as they were.
TEST_F(Restore2daTest, NoTableIsDeletedWithoutAKeptCopy) {
  struct Case {
    const char* what;
    bool tableInGame;
    std::function<void()> arrange;
    std::string failure;
  };
  // The obstacles work by kind: a file cannot serve as the folder, and a folder that is not empty
  // cannot be overwritten by a file.
  const std::vector<Case> cases = {
      {"a file named Backup Uninstall is in the way", true,
       [this] { tmp.Write("prog/Backup Uninstall", "in the way"); },
       "\\cf1 QRestore2da: \\cf10 Failure Creating \\cf1 Backup Uninstall\\cf10  - \\cf7 Error: "},
      {"a folder takes the copy's place", true, [this] { tmp.MakeFolder("prog/Backup Uninstall/appearance.2da/x"); },
       "\\cf1 QRestore2da: \\cf10 Failure FileCopy \\cf1 Override\\\\appearance.2da\\cf10  to \\cf1 Backup "
       "Uninstall\\\\appearance.2da - \\cf7 Error: "},
      {"no table in the game, a file named Backup Uninstall in the way", false,
       [this] { tmp.Write("prog/Backup Uninstall", "in the way"); },
       "\\cf1 QRestore2da: \\cf10 Failure Creating \\cf1 Backup Uninstall\\cf10  - \\cf7 Error: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Obstacles and tables of the previous case must go before Prepare writes the backup and ini
    // file anew. The new obstacle comes after that, just before the run.
    fs::remove_all(Prog());
    fs::remove_all(Game() / "override");
    ui = TFakeUi();
    Prepare(1);
    if (c.tableInGame) {
      GameFile("override/appearance.2da", "current");
    } else {
      tmp.MakeFolder("game/override");
    }
    c.arrange();
    ASSERT_EQ(Run({kYes, kYes}), TRunOutcome::ReportWritten);
    const Lines lines = ReportLines("QRestore2da");
    ASSERT_EQ(lines.size(), 2u) << report;
    // Only the start is compared, because the error number and message after it depend on the
    // obstacle and the system.
    EXPECT_EQ(lines[0].substr(0, c.failure.size()), c.failure);
    EXPECT_EQ(lines[1], "\\cf1 QRestore2da: \\cf4 No copy kept. \\cf1 appearance.2da\\cf4  not restored.\\par");
    EXPECT_EQ(errors, 1);
    EXPECT_NE(report.find("\\cf6\\b 1 errors."), std::string::npos);
    // Reading a file that does not exist gives an empty string, so the third case checks that no
    // table was put into the game.
    EXPECT_EQ(tmp.Read("game/override/appearance.2da"), c.tableInGame ? "current" : "");
    EXPECT_EQ(tmp.Read("prog/backup/appearance.2da"), "backup");
  }
}

TEST_F(Restore2daTest, MoveOntoSomethingInTheWayFails) {
  Prepare(1);
  GameFile("override/appearance.2da/inside"); // a folder, not a table: G1 is asked, and the move cannot replace it
  ASSERT_EQ(Run({kYes, kYes}), TRunOutcome::ReportWritten);
  const Lines lines = ReportLines("QRestore2da");
  // The folder is not taken for a table, so nothing is kept or deleted: the first line is the copy
  // of the backup, the second the failed move.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1],
            "\\cf1 QRestore2da: \\cf10 Failure Renaming \\cf1 Backup\\\\appearance.2da\\cf10  to "
            "Override\\\\appearance.2da - \\cf7 Error: 17  File exists\\par");
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(tmp.Read("prog/backup/appearance.2da"), "backup");
  EXPECT_TRUE(GameHas("override/appearance.2da/inside"));
}

// Prepare is not used since it would write a backup. One answer is enough, as the table's question
// is never asked, and "true" turns restoration on just as "1" does elsewhere.
TEST_F(Restore2daTest, NoBackupsAtAll) {
  WriteIni({"#game=1", "#qrestore_2da=true", "#qrestore_2da_files=appearance.2da"});
  RegisterGame();
  ASSERT_EQ(Run({kYes}), TRunOutcome::ReportWritten);
  EXPECT_EQ(ReportLines("QRestore2da"),
            Lines{"\\cf1\\b QRestore2da: \\cf10 Prompt Failure \\cf6 (No 2da backups found to "
                  "restore.)\\cf1\\b0\\par"});
  EXPECT_EQ(ReportLines("FYI:").size(), 1u);
  EXPECT_EQ(ui.Boxes.size(), 1u);
}

TEST_F(Restore2daTest, MissingBackupsAreListedFirst) {
  Prepare(1, "appearance.2da,spells.2da");
  ASSERT_EQ(Run({kYes, kNo}), TRunOutcome::ReportWritten);
  // The search text spans both parts, so it matches only if the missing spells.2da is named
  // directly before the first QRestore2da line, with one empty paragraph between. The table that
  // does have a backup is still asked about.
  EXPECT_NE(report.find("\\cf10 2da backup not available \\cf1 spells.2da\\par\r\n\\par\r\n\\cf1 QRestore2da: "),
            std::string::npos);
}

} // namespace
