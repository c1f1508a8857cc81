// A removal never deletes, moves or overwrites a file outside the game folder and the program folder's
// "backup", "Backup Uninstall" and "uninstall" folders, also when a link inside them leads elsewhere.

#include "remover/app/RemovalRun.h"

#include "tests/remover_app/RemoverTestSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace {

using namespace removertest;
using unweave::TRunOutcome;
using Lines = std::vector<std::string>;

std::string Refused(const std::string& shown) { return "\\cf10 Unsafe path refused: \\cf1 " + shown + "\\cf1\\par"; }

// Files outside both folders ("outside/...") that links in the game or program folder point to.
class LinkSafetyTest : public RemoverFixture {
protected:
  void Outside(const std::string& relative) const { tmp.Write("outside/" + relative, "not the game's"); }
  void FolderLink(const std::string& link, const std::string& target) const {
    fs::create_directories((tmp.Path() / link).parent_path());
    fs::create_directory_symlink(tmp.Path() / target, tmp.Path() / link);
  }
  void FileLink(const std::string& link, const std::string& target) const {
    fs::create_directories((tmp.Path() / link).parent_path());
    fs::create_symlink(tmp.Path() / target, tmp.Path() / link);
  }
  // Every file below "outside" still holds what the test wrote.
  void ExpectOutsideUntouched(const std::vector<std::string>& files) const {
    for (const std::string& file : files) EXPECT_EQ(tmp.Read("outside/" + file), "not the game's") << file;
  }
  void Prepare2da(int game) {
    tmp.Write("prog/backup/appearance.2da", "backup");
    WriteIni({"#game=" + std::to_string(game), "#qrestore_2da=1", "#qrestore_2da_files=appearance.2da"});
    RegisterGame();
  }
};

TEST_F(LinkSafetyTest, ListedAndPromptedPathsThroughLinksAreRefused) {
  Outside("victim.uti");
  Outside("target.uti");
  Outside("original.uti");
  FolderLink("game/override/linked", "outside");
  FileLink("game/override/linkfile.uti", "outside/target.uti");
  GameFile("override/real.uti");
  FileLink("game/override/inner.uti", "game/override/real.uti");
  GameFile("override/mine.uti", "mod");
  FileLink("game/override/mine.uti.original", "outside/original.uti");
  WriteIni({"#game=1", "#qdelete_file_0=override\\linked\\victim.uti", "#qdelete_file_begin_0#", "Delete?",
            "#qdelete_file_end_0#", "#qrestore_file_0=override\\linked\\target.uti", "#qrestore_file_begin_0#",
            "Restore?", "#qrestore_file_end_0#", "#qrestore_file_1=override\\mine.uti", "#qrestore_file_begin_1#",
            "Restore?", "#qrestore_file_end_1#", "#file_list", "override\\linked\\victim.uti", "override/LINKED/x.uti",
            "override\\linkfile.uti", "override\\inner.uti"});
  RegisterGame();

  ASSERT_EQ(Run({kYes}), TRunOutcome::ReportWritten);
  EXPECT_EQ(ui.Titles(), Lines{"Confirm Remove Mod"}) << "nothing is asked about a refused path";
  EXPECT_EQ(ReportLines("Unsafe path refused"),
            (Lines{Refused("Override\\\\Linked\\\\victim.uti"), Refused("override/LINKED/x.uti"),
                   Refused("Override\\\\linkfile.uti"), Refused("Override\\\\Linked\\\\victim.uti"),
                   Refused("Override\\\\Linked\\\\target.uti"), Refused("Override\\\\mine.uti.original")}));
  EXPECT_EQ(errors, 6);
  ExpectOutsideUntouched({"victim.uti", "target.uti", "original.uti"});
  EXPECT_TRUE(fs::is_symlink(tmp.Path() / "game/override/linkfile.uti"));
  EXPECT_EQ(tmp.Read("game/override/mine.uti"), "mod");
  // A link that stays inside the game folder is an ordinary entry of it: the link is deleted, not its target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(tmp.Path() / "game/override/inner.uti")));
  EXPECT_EQ(tmp.Read("game/override/real.uti"), "data");
}

TEST_F(LinkSafetyTest, FileFoundInASubfolderThroughALinkIsRefused) {
  Outside("sub.uti");
  FileLink("game/override/deep/sub.uti", "outside/sub.uti");
  WriteIni({"#game=2", "#file_list", "override\\sub.uti"});
  RegisterGame();
  ASSERT_EQ(Run({kYes}), TRunOutcome::ReportWritten);
  EXPECT_EQ(ui.Titles(), Lines{"Confirm Remove Mod"});
  EXPECT_EQ(ReportLines("Unsafe path refused"), Lines{Refused("Override\\\\Deep\\\\sub.uti")});
  EXPECT_EQ(errors, 1);
  ExpectOutsideUntouched({"sub.uti"});
}

TEST_F(LinkSafetyTest, OverrideFolderLinkedOutsideIsNeverWritten) {
  Outside("appearance.2da");
  FolderLink("game/override", "outside");
  for (int game : {1, 2}) {
    SCOPED_TRACE(game);
    Prepare2da(game);
    ASSERT_EQ(Run({kYes, kYes}), TRunOutcome::ReportWritten);
    EXPECT_EQ(ui.Boxes.back().sTitle, "Confirm Remove Mod");
    EXPECT_EQ(ReportLines("Unsafe path refused"), Lines{Refused("Override\\\\appearance.2da")});
    ExpectOutsideUntouched({"appearance.2da"});
    EXPECT_EQ(tmp.Read("prog/backup/appearance.2da"), "backup");
    EXPECT_FALSE(tmp.Exists("prog/Backup Uninstall"));
    ui.Boxes.clear();
  }
}

// Each way a 2DA restoration could reach outside: the refused path's report line, and nothing is changed
// anywhere (the table in the game, the patcher's backup, the files outside).
TEST_F(LinkSafetyTest, TableRestorationThroughLinksIsRefused) {
  struct Case {
    const char* what;
    int game;
    std::function<void()> arrange;
    std::deque<int32_t> answers;
    std::string refused;
  };
  const std::vector<Case> cases = {
      {"the table in override is a link",
       1,
       [this] { FileLink("game/override/appearance.2da", "outside/appearance.2da"); },
       {kYes, kYes},
       "Override\\\\appearance.2da"},
      {"the patcher's backup is a link",
       1,
       [this] {
         fs::remove(tmp.Path() / "prog/backup/appearance.2da");
         FileLink("prog/backup/appearance.2da", "outside/appearance.2da");
         GameFile("override/appearance.2da", "current");
       },
       {kYes, kYes},
       "Backup\\\\appearance.2da"},
      {"the saved copy in Backup Uninstall is a link",
       1,
       [this] {
         FileLink("prog/Backup Uninstall/appearance.2da", "outside/appearance.2da");
         GameFile("override/appearance.2da", "current");
       },
       {kYes, kYes},
       "Backup Uninstall\\\\appearance.2da"},
      {"the table chosen in the locate dialog lies outside",
       2,
       [this] {
         tmp.MakeFolder("game/override");
         ui.Picks.push_back({(tmp.Path() / "outside/appearance.2da").string(), false});
       },
       {kYes, 1},
       "Outside\\\\appearance.2da"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(tmp.Path() / "game/override");
    fs::remove_all(tmp.Path() / "prog");
    fs::remove_all(tmp.Path() / "outside");
    Outside("appearance.2da");
    Prepare2da(c.game);
    c.arrange();
    ASSERT_EQ(Run(c.answers), TRunOutcome::ReportWritten);
    const Lines refused = ReportLines("Unsafe path refused");
    ASSERT_EQ(refused.size(), 1u) << report;
    EXPECT_NE(refused[0].find(c.refused), std::string::npos) << refused[0];
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(ReportLines("Renamed").empty());
    EXPECT_TRUE(ReportLines("Delete Successful").empty());
    ExpectOutsideUntouched({"appearance.2da"});
    if (tmp.Exists("game/override/appearance.2da") && !fs::is_symlink(tmp.Path() / "game/override/appearance.2da")) {
      EXPECT_EQ(tmp.Read("game/override/appearance.2da"), "current");
    }
    EXPECT_TRUE(fs::exists(fs::symlink_status(tmp.Path() / "prog/backup/appearance.2da")));
  }
}

// A folder or file beside the program that the run would write, leading out of the program folder, is refused
// before anything is changed: nothing is asked after the confirmation, no file is removed, no report is written.
TEST_F(LinkSafetyTest, WrittenPathsLeadingOutAreRefusedBeforeAnyChange) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string refused;
  };
  const std::vector<Case> cases = {
      {"the uninstall folder",
       [this] {
         fs::rename(tmp.Path() / "prog/uninstall", tmp.Path() / "outside/uninstall");
         FolderLink("prog/uninstall", "outside/uninstall");
       },
       "uninstall"},
      {"the report", [this] { FileLink("prog/uninstall/removal_results.rtf", "outside/appearance.2da"); },
       "removal_results.rtf"},
      {"Backup Uninstall", [this] { FolderLink("prog/Backup Uninstall", "outside"); }, "Backup Uninstall"},
      {"the patcher's backup folder",
       [this] {
         fs::rename(tmp.Path() / "prog/backup", tmp.Path() / "outside/backup");
         FolderLink("prog/backup", "outside/backup");
       },
       "backup"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(tmp.Path() / "prog");
    fs::remove_all(tmp.Path() / "outside");
    ui = TFakeUi();
    registry = TFakeRegistry();
    Outside("appearance.2da");
    tmp.Write("prog/backup/appearance.2da", "backup");
    WriteIni({"#game=1", "#qrestore_2da=1", "#qrestore_2da_files=appearance.2da", "#file_list", "override\\a.uti"});
    RegisterGame();
    GameFile("override/a.uti");
    GameFile("override/appearance.2da", "current");
    c.arrange();
    EXPECT_EQ(Run({kYes, kYes}), TRunOutcome::EndedWithoutReport);
    EXPECT_EQ(ui.Titles(), Lines{"Confirm Remove Mod"});
    EXPECT_TRUE(registry.Asked.empty());
    ASSERT_EQ(ui.Notices.size(), 1u);
    EXPECT_EQ(ui.Notices[0].Title, "Aborting");
    EXPECT_NE(ui.Notices[0].Text.find("Unsafe path refused: "), std::string::npos) << ui.Notices[0].Text;
    EXPECT_NE(ui.Notices[0].Text.find(c.refused), std::string::npos) << ui.Notices[0].Text;
    EXPECT_TRUE(GameHas("override/a.uti"));
    EXPECT_EQ(tmp.Read("game/override/appearance.2da"), "current");
    ExpectOutsideUntouched({"appearance.2da"});
    EXPECT_FALSE(tmp.Exists("outside/uninstall/removal_results.rtf"));
  }
}

} // namespace
