#include "remover/app/RemovalRun.h"

#include "remover/app/Common.h"
#include "remover/app/RichPrompt.h"
#include "tests/remover_app/RemoverTestSupport.h"
#include "tests/support/SteamTree.h"

#include <gtest/gtest.h>

namespace {

using namespace removertest;
using unweave::TMessageIcon;
using unweave::TMsgBoxExParams;
using unweave::TRunOutcome;
using Lines = std::vector<std::string>;

// The report's display of a host folder: every part proper-cased, "\\" pairs, a trailing pair.
std::string ShownFolder(const fs::path& folder) {
  std::string shown;
  for (const fs::path& part : folder) {
    std::string text = part.string();
    if (text == "/" || text.empty()) continue;
    bool start = true;
    for (char& c : text) {
      c = start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      start = c == ' ';
    }
    shown += "\\\\" + text;
  }
  return shown + "\\\\";
}

class RemovalRunTest : public RemoverFixture {};

TEST_F(RemovalRunTest, WholeRunReport) {
  WriteIni({"; My mod",
            "#game=1",
            "#explicit_instructions_title=Last step",
            "#explicit_instructions_begin#",
            "Start the game once.",
            "#explicit_instructions_end#",
            "#qdelete_file_0=override\\Shared.ncs",
            "#qdelete_file_begin_0#",
            "Delete the shared script?",
            "#qdelete_file_end_0#",
            "#qdelete_file_1=override\\gone.ncs",
            "#qdelete_file_begin_1#",
            "Delete?",
            "#qdelete_file_end_1#",
            "#qrestore_file_0=override\\Armor.uti",
            "#qrestore_file_begin_0#",
            "Restore your armor?",
            "#qrestore_file_end_0#",
            "#file_list",
            "override\\my_item.uti",
            "override\\missing.utc"});
  GameFile("override/my_item.uti");
  GameFile("override/Shared.ncs");
  GameFile("override/Armor.uti", "mod");
  GameFile("override/Armor.uti.original", "player");
  RegisterGame();

  ASSERT_EQ(Run({kYes, kYes, kYes, 0}), TRunOutcome::ReportWritten);
  const std::string expected =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 Times New Roman;}}\r\n"
      "{\\colortbl ;\\red0\\green0\\blue0;\\red128\\green0\\blue0;\\red0\\green128\\blue0;\\red128\\green128\\blue0;"
      "\\red0\\green0\\blue128;\\red128\\green0\\blue128;\\red0\\green128\\blue128;\\red128\\green128\\blue128;"
      "\\red192\\green192\\blue192;\\red255\\green0\\blue0;\\red0\\green255\\blue0;\\red255\\green255\\blue0;"
      "\\red0\\green0\\blue255;\\red255\\green0\\blue255;\\red0\\green255\\blue255;\\red255\\green255\\blue255;}\r\n"
      "\\viewkind4\\uc1\\pard\\cf1\\f0\\fs24 \\cf6\\b Game is V1\\cf1\\b0\\par\r\n"
      "\\cf6\\b Game Directory Is: " +
      ShownFolder(Game()) +
      "\\cf1\\b0\\par\r\n"
      "\\cf6\\b App Directory Is: " +
      ShownFolder(Prog()) +
      "\\cf1\\b0\\par\r\n\\par\r\n\\par\r\n"
      "\\cf3 Delete Successful - \\cf1 Override\\\\my_item.uti\\cf1\\par\r\n"
      "\\cf10 File Not Found: \\cf1 Override\\\\missing.utc\\cf1\\par\r\n"
      "\\par\r\n\\par\r\n\\par\r\n"
      "\\cf1 QDeleteFile: \\cf3 Delete Successful - \\cf1 Override\\\\Shared.ncs\\par\r\n"
      "\\cf1\\b QDeleteFile: \\cf10 Prompt Failure \\cf6 (File Not Found): \\cf1 Override\\\\gone.ncs\\cf1\\b0\\par\r\n"
      "\\cf1 QRestoreFile: \\cf3 Delete Successful - \\cf1 Override\\\\Armor.uti\\par\r\n"
      "\\cf1 QRestoreFile: \\cf3 Renamed \\cf1 Override\\\\Armor.uti.original\\cf3  to \\cf1 Override\\\\Armor.uti"
      "\\par\r\n"
      "\\par\r\n\\par\r\n\\cf10\\b\\fs32 FYI:\\fs28  \\b0  \\ul Prompt Failure\\ulnone  means you were going to be "
      "prompted to make a decision but you weren't for the reason specified.\\cf1\\fs24\\par\r\n"
      "\\par\r\n\\par\r\n\\cf6\\b 0 errors.\\b0\\par\r\n"
      "\\cf6\\b 1 files not found.\\b0\\par\r\n"
      "\\par\r\n\\par\r\n\\par\r\n}";
  EXPECT_EQ(report, expected);
  EXPECT_EQ(tmp.Read("prog/uninstall/removal_results.rtf"), expected);
  EXPECT_EQ(ui.Opened, Lines{(Prog() / "uninstall" / "removal_results.rtf").string()});
  EXPECT_EQ(ui.Titles(), (Lines{"Confirm Remove Mod", "Confirm Delete", "Confirm Restore", "Last step"}));
  EXPECT_FALSE(GameHas("override/my_item.uti"));
  EXPECT_FALSE(GameHas("override/Shared.ncs"));
  EXPECT_EQ(tmp.Read("game/override/Armor.uti"), "player");
  EXPECT_FALSE(GameHas("override/Armor.uti.original"));
}

TEST_F(RemovalRunTest, QuestionsCarryTheirParameters) {
  WriteIni({"#game=1", "#default_format_width=400", "#explicit_instructions_icon=3", "#explicit_instructions_beep=1",
            "#explicit_instructions_begin#", "Note", "#explicit_instructions_end#", "#qdelete_file_0=a.txt",
            "#qdelete_file_format_width_0=200", "#qdelete_file_begin_0#", "Delete a?\r\nReally",
            "#qdelete_file_end_0#"});
  GameFile("a.txt");
  RegisterGame();
  ASSERT_EQ(Run({kYes, kNo, 0}), TRunOutcome::ReportWritten);
  ASSERT_EQ(ui.Boxes.size(), 3u);
  const TMsgBoxExParams& confirm = ui.Boxes[0];
  EXPECT_EQ(confirm.sPrompt, unweave::DefaultConfirmText());
  EXPECT_EQ(confirm.sTitle, "Confirm Remove Mod");
  EXPECT_EQ(confirm.iIcon, 2);
  EXPECT_EQ(confirm.iButtons, 2);
  EXPECT_TRUE(confirm.bOnTop);
  EXPECT_EQ(confirm.lFontSize, 12);
  EXPECT_EQ((Lines{confirm.sButtonText1, confirm.sButtonText2, confirm.sButtonText3, confirm.sButtonText4}),
            (Lines{"&Yes", "&No", "", ""}));
  EXPECT_EQ(confirm.DefaultButton_MinusOne, 1);
  EXPECT_FALSE(confirm.bBeep);
  EXPECT_EQ(confirm.lngButtonWidth, 1000);
  EXPECT_EQ(confirm.lngButtonHeight, 380);
  EXPECT_EQ(confirm.lRequestedWidth, 300 * 15);
  EXPECT_EQ(confirm.lRTBWidth,
            static_cast<int32_t>(std::string("I hope that you at least know what it is.").size()) * 7 + 50);

  const TMsgBoxExParams& deletion = ui.Boxes[1];
  EXPECT_EQ(deletion.sPrompt, "Delete a?\\par \r\nReally"); // normalised before it is shown
  EXPECT_EQ(deletion.sTitle, "Confirm Delete");
  EXPECT_EQ(deletion.lngButtonWidth, 1300);
  EXPECT_EQ(deletion.lRequestedWidth, 200 * 15);

  const TMsgBoxExParams& note = ui.Boxes[2];
  EXPECT_EQ(note.sTitle, "VERY IMPORTANT!!!");
  EXPECT_EQ(note.iIcon, 3);
  EXPECT_EQ(note.iButtons, 1);
  EXPECT_EQ(note.sButtonText1, "&Ok");
  EXPECT_EQ(note.DefaultButton_MinusOne, 0);
  EXPECT_TRUE(note.bBeep);
  EXPECT_EQ(note.lRequestedWidth, 400 * 15); // no width of its own: the default width
  EXPECT_EQ(ReportLines("User chose not to delete"),
            Lines{"\\cf1 QDeleteFile: \\cf5 User chose not to delete a.txt\\cf1\\b0\\par"});
}

TEST_F(RemovalRunTest, DeclinedOrClosedConfirmationChangesNothing) {
  WriteIni({"#game=1", "#file_list", "override\\a.uti"});
  GameFile("override/a.uti");
  RegisterGame();
  for (int32_t answer : {kNo, kClosed}) {
    ui.Boxes.clear();
    EXPECT_EQ(Run({answer}), TRunOutcome::Declined);
    EXPECT_EQ(ui.Boxes.size(), 1u);
    EXPECT_TRUE(GameHas("override/a.uti"));
    EXPECT_FALSE(tmp.Exists("prog/uninstall/removal_results.rtf"));
    EXPECT_TRUE(registry.Asked.empty());
  }
}

// --- Game selection

TEST_F(RemovalRunTest, GameChoiceOverridesTheFile) {
  WriteIni({"#game=1", "#game_select=1"});
  RegisterGame();
  ASSERT_EQ(Run({kYes, 1}), TRunOutcome::ReportWritten);
  const TMsgBoxExParams& choice = ui.Boxes[1];
  EXPECT_EQ(choice.sTitle, "Choose Game");
  EXPECT_EQ(choice.sPrompt,
            "This mod was installable for \\b V1\\b0  \\i or\\i0  \\b V2.\\b0\\par \r\n\\par \r\nChoose the game to "
            "uninstall from...");
  EXPECT_EQ((Lines{choice.sButtonText1, choice.sButtonText2, choice.sButtonText3, choice.sButtonText4}),
            (Lines{"Velmor &1", "Velmor &2 Orrin", "&Abort", ""}));
  EXPECT_EQ(choice.iButtons, 3);
  EXPECT_EQ(choice.DefaultButton_MinusOne, 2);
  EXPECT_EQ(choice.lRequestedWidth, -1);
  EXPECT_EQ(registry.Asked, Lines{"SOFTWARE\\Orrin Interactive\\Velmor2|Path"});
  EXPECT_EQ(ReportLines("Game is V"), Lines{"\\viewkind4\\uc1\\pard\\cf1\\f0\\fs24 \\cf6\\b Game is V2\\cf1\\b0\\par"});
}

TEST_F(RemovalRunTest, GameFromTheFileWithoutAQuestion) {
  WriteIni({"#game=2"});
  RegisterGame();
  ASSERT_EQ(Run({kYes}), TRunOutcome::ReportWritten);
  EXPECT_EQ(ui.Boxes.size(), 1u);
  EXPECT_EQ(registry.Asked, Lines{"SOFTWARE\\Orrin Interactive\\Velmor2|Path"});
}

TEST_F(RemovalRunTest, ClosedGameChoiceKeepsTheLoadedGame) {
  WriteIni({"#game=1", "#game_select=true"});
  RegisterGame();
  ASSERT_EQ(Run({kYes, kClosed}), TRunOutcome::ReportWritten);
  EXPECT_EQ(registry.Asked, Lines{"SOFTWARE\\Velmor Studios\\Velmor|Path"});
}

TEST_F(RemovalRunTest, RefusalsEndTheRunWithoutAReport) {
  struct Case {
    std::vector<std::string> ini;
    std::deque<int32_t> answers;
    std::string text;
    TMessageIcon icon;
  };
  const std::vector<Case> cases = {
      {{"#game=1", "#game_select=1"}, {kYes, 2}, "Uninstall Aborted", TMessageIcon::Information},
      {{"#game=3"}, {kYes}, "Error selecting game to uninstall from.", TMessageIcon::Exclamation},
      {{}, {kYes}, "Error selecting game to uninstall from.", TMessageIcon::Exclamation},
  };
  RegisterGame();
  for (const Case& c : cases) {
    WriteIni(c.ini);
    ui.Notices.clear();
    EXPECT_EQ(Run(c.answers), TRunOutcome::EndedWithoutReport) << c.text;
    ASSERT_EQ(ui.Notices.size(), 1u) << c.text;
    EXPECT_EQ(ui.Notices[0].Title, "Aborting");
    EXPECT_EQ(ui.Notices[0].Text, c.text);
    EXPECT_EQ(ui.Notices[0].Icon, c.icon);
    EXPECT_FALSE(tmp.Exists("prog/uninstall/removal_results.rtf"));
  }
}

TEST_F(RemovalRunTest, RegistryFolderIsTrustedWithoutATalkTable) {
  WriteIni({"#game=1", "#file_list", "x.txt"});
  tmp.Write("other/x.txt", "x");
  registry.Paths[std::string(common::kFirstGameKey)] = (tmp.Path() / "other").string();
  ASSERT_EQ(Run({kYes}), TRunOutcome::ReportWritten);
  EXPECT_FALSE(tmp.Exists("other/x.txt"));
  EXPECT_TRUE(ui.PickerTitles.empty());
}

// With no folder from the registry, the game is looked for in the Steam libraries before the player is asked; a
// folder the registry names still decides.
TEST_F(RemovalRunTest, SteamLibrariesAfterTheRegistry) {
  WriteIni({"#game=2", "#file_list", "x.txt"});
  testsupport::WriteSteamFolder(tmp.Path() / "steam", {tmp.Path() / "disk2"});
  const fs::path steamGame = testsupport::InstallSteamApp(tmp.Path() / "disk2", common::kSecondGameSteamApp, "V2");
  steam = common::TSteamLibraries({tmp.Path() / "steam"});
  for (const bool registered : {false, true}) {
    SCOPED_TRACE(registered ? "registered" : "not registered");
    ui = TFakeUi();
    registry.Paths.clear();
    if (registered) RegisterGame();
    testsupport::WriteFileBytes(steamGame / "x.txt", "x");
    GameFile("x.txt");
    ASSERT_EQ(Run({kYes}), TRunOutcome::ReportWritten);
    EXPECT_EQ(fs::exists(steamGame / "x.txt"), registered);
    EXPECT_EQ(GameHas("x.txt"), !registered);
    EXPECT_EQ(ui.Boxes.size(), 1u); // the confirmation only: no "Unable to locate" notice, no picker
    EXPECT_TRUE(ui.PickerTitles.empty());
  }
}

TEST_F(RemovalRunTest, PickedFolders) {
  tmp.Write("v31/dialog.tlk", "TLK V3.1 and more");
  tmp.Write("short/dialog.tlk", "TLK V3");
  tmp.MakeFolder("empty");
  struct Case {
    std::string folder;
    std::string text; // empty: accepted
  };
  const std::string invalidFolder = "Invalid game folder - shutting down.";
  const std::vector<Case> cases = {
      {"", invalidFolder},
      {(tmp.Path() / "missing").string(), invalidFolder},
      {(tmp.Path() / "empty").string(), invalidFolder},
      {(tmp.Path() / "v31").string(),
       "Invalid dialog.tlk file.\r\n\r\nIf you've made a testing folder copy the real dialog.tlk to it."},
      {(tmp.Path() / "short").string(),
       "Invalid dialog.tlk file.\r\n\r\nIf you've made a testing folder copy the real dialog.tlk to it."},
      {Game().string() + "/", ""},
      {Game().string(), ""},
  };
  WriteIni({"#game=2", "#file_list", "override\\a.uti"});
  for (const Case& c : cases) {
    ui = TFakeUi();
    GameFile("override/a.uti");
    if (!c.folder.empty()) ui.Folders.push_back(c.folder);
    const TRunOutcome outcome = Run({kYes, 0});
    ASSERT_GE(ui.Boxes.size(), 2u) << c.folder;
    const TMsgBoxExParams& error = ui.Boxes[1];
    EXPECT_EQ(error.sTitle, "Error");
    EXPECT_EQ(error.sPrompt,
              "Unable to locate Velmor folder via registry.\\par \r\n\\par \r\nPlease browse for the folder");
    EXPECT_EQ(error.iIcon, 4);
    EXPECT_EQ(error.sButtonText1, "&Ok");
    EXPECT_EQ(ui.PickerTitles, Lines{"Find Velmor main folder"});
    if (c.text.empty()) {
      EXPECT_EQ(outcome, TRunOutcome::ReportWritten) << c.folder;
      EXPECT_FALSE(GameHas("override/a.uti")) << c.folder;
    } else {
      EXPECT_EQ(outcome, TRunOutcome::EndedWithoutReport) << c.folder;
      ASSERT_EQ(ui.Notices.size(), 1u) << c.folder;
      EXPECT_EQ(ui.Notices[0].Text, c.text);
      EXPECT_TRUE(GameHas("override/a.uti"));
    }
  }
}

// --- File list

TEST_F(RemovalRunTest, FirstGameDoesNotSearchSubfolders) {
  WriteIni({"#game=1", "#file_list", "override\\moved.uti", "modules\\gone.mod"});
  GameFile("override/sub/moved.uti");
  RegisterGame();
  ASSERT_EQ(Run({kYes}), TRunOutcome::ReportWritten);
  EXPECT_EQ(ReportLines("Not Found"), (Lines{"\\cf10 File Not Found: \\cf1 Override\\\\moved.uti\\cf1\\par",
                                             "\\cf10 File Not Found: \\cf1 Modules\\\\gone.mod\\cf1\\par"}));
  EXPECT_EQ(notFound, 2);
  EXPECT_TRUE(GameHas("override/sub/moved.uti"));
  EXPECT_EQ(ui.Boxes.size(), 1u);
}

TEST_F(RemovalRunTest, SecondGameSubfolderYesDecidesLaterFinds) {
  WriteIni({"#game=2", "#file_list", "override\\a.uti", "override\\b.uti", "modules\\gone.mod"});
  GameFile("override/sub1/a.uti");
  GameFile("override/sub2/deeper/b.uti");
  RegisterGame();
  ASSERT_EQ(Run({kYes, kYes}), TRunOutcome::ReportWritten);
  EXPECT_EQ(ui.Titles(), (Lines{"Confirm Remove Mod", "Confirm Delete in Subfolder"}));
  const TMsgBoxExParams& question = ui.Boxes[1];
  EXPECT_EQ(question.sPrompt,
            "The file \\par \r\n\\cf5 override\\\\a.uti\\cf1\\par \r\nwas found in a subfolder\\par \r\n\\cf5 " +
                unweave::DoubleSlash(unweave::HostDisplayForm(Game() / "override" / "sub1")) +
                "\\\\\\cf1\\par \r\n\\par \r\nWould you like to proceed with deletion?\\par \r\n\\par \r\n\\par \r\n"
                "\\cf10 Selecting yes will \\ul not\\ulnone  limit searches to this folder\\par \r\n"
                "If more than one copy of this file exists in the override\\par \r\n"
                "it will delete the \\i first\\i0  occurance it finds.\\cf1 ");
  EXPECT_EQ(question.DefaultButton_MinusOne, 1);
  EXPECT_EQ(question.lRequestedWidth, -1);
  EXPECT_EQ(ReportLines("Delete Successful"),
            (Lines{"\\cf3 Delete Successful - \\cf1 Override\\\\Sub1\\\\a.uti\\cf1\\par",
                   "\\cf3 Delete Successful - \\cf1 Override\\\\Sub2\\\\Deeper\\\\b.uti\\cf1\\par"}));
  EXPECT_FALSE(GameHas("override/sub1/a.uti"));
  EXPECT_FALSE(GameHas("override/sub2/deeper/b.uti"));
  EXPECT_EQ(notFound, 1); // a path outside override is not searched for
}

TEST_F(RemovalRunTest, SecondGameSubfolderNoAsksAgain) {
  WriteIni({"#game=2", "#file_list", "override\\a.uti", "override\\b.uti", "override\\c.uti"});
  GameFile("override/s/a.uti");
  GameFile("override/s/b.uti");
  GameFile("override/s/c.uti");
  RegisterGame();
  // "&No" keeps a and asks again for b; "&Yes" deletes b; c is then kept without a question, because the
  // question was declined before.
  ASSERT_EQ(Run({kYes, kNo, kYes}), TRunOutcome::ReportWritten);
  EXPECT_EQ(ui.Boxes.size(), 3u);
  EXPECT_EQ(ReportLines("Not deleted"),
            (Lines{"\\cf5 Not deleted in subfolder per user request: Override\\\\a.uti\\cf1\\par",
                   "\\cf5 Not deleted in subfolder per user request: Override\\\\c.uti\\cf1\\par"}));
  EXPECT_TRUE(GameHas("override/s/a.uti"));
  EXPECT_FALSE(GameHas("override/s/b.uti"));
  EXPECT_TRUE(GameHas("override/s/c.uti"));
  EXPECT_EQ(notFound, 0);
  EXPECT_EQ(ReportLines("All files in file list successfully removed").size(), 1u);
}

TEST_F(RemovalRunTest, ClosedSubfolderQuestionWritesNothing) {
  WriteIni({"#game=2", "#file_list", "override\\a.uti"});
  GameFile("override/s/a.uti");
  RegisterGame();
  ASSERT_EQ(Run({kYes, kClosed}), TRunOutcome::ReportWritten);
  EXPECT_TRUE(ReportLines("a.uti").empty());
  EXPECT_TRUE(GameHas("override/s/a.uti"));
}

TEST_F(RemovalRunTest, OnlyTheFirstCopyInListingOrderIsDeleted) {
  WriteIni({"#game=2", "#file_list", "override\\x.uti"});
  GameFile("override/B/x.uti");
  GameFile("override/a/X.UTI");
  RegisterGame();
  ASSERT_EQ(Run({kYes, kYes}), TRunOutcome::ReportWritten);
  EXPECT_FALSE(GameHas("override/a/X.UTI"));
  EXPECT_TRUE(GameHas("override/B/x.uti"));
}

TEST_F(RemovalRunTest, ListLinesThatAreSkipped) {
  WriteIni({"#game=1", "override\\before.uti", "#FILE_LIST", " override\\spaced.uti", "; override\\comment.uti",
            "#override\\hash.uti", "", "OVERRIDE\\CASE.uti"});
  for (const char* name : {"before.uti", "spaced.uti", "comment.uti", "hash.uti", "case.uti"}) {
    GameFile(std::string("override/") + name);
  }
  RegisterGame();
  ASSERT_EQ(Run({kYes}), TRunOutcome::ReportWritten);
  EXPECT_FALSE(GameHas("override/case.uti"));
  for (const char* kept : {"before.uti", "spaced.uti", "comment.uti", "hash.uti"}) {
    EXPECT_TRUE(GameHas(std::string("override/") + kept)) << kept;
  }
  EXPECT_EQ(ReportLines("Delete Successful"), Lines{"\\cf3 Delete Successful - \\cf1 Override\\\\CASE.uti\\cf1\\par"});
}

TEST_F(RemovalRunTest, UnsafePathsAreNeverTouched) {
  tmp.Write("outside.txt", "keep");
  tmp.Write("game/override/in.txt", "keep");
  WriteIni({"#game=1", "#qdelete_file_0=..\\outside.txt", "#qdelete_file_begin_0#", "Delete?", "#qdelete_file_end_0#",
            "#qrestore_file_0=" + (tmp.Path() / "outside.txt").string(), "#qrestore_file_begin_0#", "Restore?",
            "#qrestore_file_end_0#", "#file_list", "..\\outside.txt", "override\\..\\..\\outside.txt",
            "C:\\outside.txt", "override/in.txt:stream"});
  RegisterGame();
  ASSERT_EQ(Run({kYes}), TRunOutcome::ReportWritten);
  EXPECT_EQ(ui.Boxes.size(), 1u);
  EXPECT_EQ(ReportLines("Unsafe path refused"),
            (Lines{"\\cf10 Unsafe path refused: \\cf1 ..\\\\outside.txt\\cf1\\par",
                   "\\cf10 Unsafe path refused: \\cf1 Override\\\\..\\\\..\\\\outside.txt\\cf1\\par",
                   "\\cf10 Unsafe path refused: \\cf1 C:\\\\outside.txt\\cf1\\par",
                   "\\cf10 Unsafe path refused: \\cf1 override/in.txt:stream\\cf1\\par",
                   "\\cf10 Unsafe path refused: \\cf1 ..\\\\outside.txt\\cf1\\par",
                   "\\cf10 Unsafe path refused: \\cf1 " + (tmp.Path() / "outside.txt").string() + "\\cf1\\par"}));
  EXPECT_EQ(errors, 6);
  EXPECT_EQ(tmp.Read("outside.txt"), "keep");
  EXPECT_EQ(tmp.Read("game/override/in.txt"), "keep");
}

TEST_F(RemovalRunTest, ListedPathThatCannotBeDeleted) {
  WriteIni({"#game=1", "#file_list", "override\\busy.uti"});
  GameFile("override/busy.uti/inside");
  RegisterGame();
  ASSERT_EQ(Run({kYes}), TRunOutcome::ReportWritten);
  EXPECT_EQ(ReportLines("Delete Failure"),
            Lines{"\\cf10 Delete Failure - \\cf1 Override\\\\busy.uti\\cf7  - Error: 21  Is a directory\\cf1\\par"});
  EXPECT_EQ(errors, 1);
  EXPECT_TRUE(ReportLines("All files in file list").empty());
}

// --- Prompted deletions and restores

TEST_F(RemovalRunTest, PromptedRestores) {
  WriteIni({"#game=1", "#qrestore_file_0=override\\noorig.uti", "#qrestore_file_1=override\\absent.uti",
            "#qrestore_file_2=override\\keep.uti", "#qrestore_file_begin_0#", "?", "#qrestore_file_end_0#",
            "#qrestore_file_begin_1#", "?", "#qrestore_file_end_1#", "#qrestore_file_begin_2#", "?",
            "#qrestore_file_end_2#"});
  GameFile("override/noorig.uti");
  GameFile("override/keep.uti", "mod");
  GameFile("override/keep.uti.original", "player");
  RegisterGame();
  ASSERT_EQ(Run({kYes, kNo}), TRunOutcome::ReportWritten);
  EXPECT_EQ(ui.Titles(), (Lines{"Confirm Remove Mod", "Confirm Restore"}));
  EXPECT_EQ(ReportLines("QRestoreFile"),
            (Lines{"\\cf1\\b QRestoreFile: \\cf10 Prompt Failure \\cf6 (.original File Not Found) \\cf1 "
                   "Override\\\\noorig.uti.original\\cf1\\b0\\par",
                   "\\cf1\\b QRestoreFile: \\cf10 Prompt Failure \\cf6 (File Not Found) \\cf1 "
                   "Override\\\\absent.uti\\cf1\\par",
                   "\\cf1 QRestoreFile: \\cf5 User chose not to restore \\cf1 Override\\\\keep.uti\\cf1\\par"}));
  EXPECT_EQ(ReportLines("FYI").size(), 1u);
  EXPECT_EQ(tmp.Read("game/override/keep.uti"), "mod");
}

TEST_F(RemovalRunTest, LockedRestoreGivesTwoErrors) {
  WriteIni({"#game=1", "#qrestore_file_0=override\\Armor.uti", "#qrestore_file_begin_0#", "Restore?",
            "#qrestore_file_end_0#"});
  GameFile("override/Armor.uti/inside"); // a folder in the way: deletion fails, and so does the rename
  GameFile("override/Armor.uti.original", "player");
  RegisterGame();
  ASSERT_EQ(Run({kYes, kYes}), TRunOutcome::ReportWritten);
  EXPECT_EQ(ReportLines("QRestoreFile"),
            (Lines{"\\cf1 QRestoreFile: \\cf10 Delete Failure - \\cf1 Override\\\\Armor.uti\\cf7  - Error: 21  Is a "
                   "directory\\par",
                   "\\cf1 QRestoreFile: \\cf10 Failure Renaming \\cf1 Override\\\\Armor.uti.original\\cf10  to "
                   "\\cf1Override\\\\Armor.uti - \\cf7 Error: 17  File exists\\par"}));
  EXPECT_EQ(errors, 2);
  EXPECT_NE(report.find("\\cf6\\b 2 errors.\\b0\\par"), std::string::npos);
  EXPECT_EQ(tmp.Read("game/override/Armor.uti.original"), "player");
}

// --- Stale state and unexpected failures

TEST_F(RemovalRunTest, BackupsThatAppearedSinceStartStopTheRun) {
  WriteIni({"#game=1", "#qrestore_2da=1", "#qrestore_2da_files=appearance.2da"});
  RegisterGame();
  loaded = Load();
  tmp.Write("prog/backup/appearance.2da", "b");
  ui.Answers = {kYes, 0};
  unweave::TRemovalRun run(loaded.Data, ui, registry, steam, Prog());
  EXPECT_EQ(run.cmdRemoveMod_Click(), TRunOutcome::EndedWithoutReport);
  ASSERT_EQ(ui.Boxes.size(), 2u);
  const TMsgBoxExParams& box = ui.Boxes[1];
  EXPECT_EQ(box.sTitle, "Shutting Down");
  EXPECT_EQ(box.iIcon, 1);
  EXPECT_EQ(box.sButtonText1, "&OK");
  EXPECT_TRUE(box.bBeep);
  EXPECT_EQ(box.lRequestedWidth, 7500);
  EXPECT_NE(box.sPrompt.find("\\cf10 This program must be closed and restarted before it can remove the mod."),
            std::string::npos);
  EXPECT_TRUE(registry.Asked.empty());
}

TEST_F(RemovalRunTest, UnexpectedFailureShowsTheErrorReport) {
  WriteIni({"#game=1", "#file_list", "a.txt"});
  RegisterGame();
  loaded = Load();
  fs::remove(Prog() / "uninstall" / "uninstall_data.ini");
  ui.Answers = {kYes};
  unweave::TRemovalRun run(loaded.Data, ui, registry, steam, Prog());
  EXPECT_EQ(run.cmdRemoveMod_Click(), TRunOutcome::EndedWithoutReport);
  ASSERT_EQ(ui.Notices.size(), 1u);
  EXPECT_EQ(ui.Notices[0].Title, "Oops!");
  EXPECT_EQ(ui.Notices[0].Text.substr(ui.Notices[0].Text.size() - 29), "LOCATION:\r\ncmdRemoveMod_Click");
  EXPECT_FALSE(tmp.Exists("prog/uninstall/removal_results.rtf"));
}

// A report that cannot be written once files were removed ends the run apart from one that changed nothing.
TEST_F(RemovalRunTest, ReportLostAfterTheRemovalBeganIsToldApart) {
  WriteIni({"#game=1", "#file_list", "override\\a.uti"});
  GameFile("override/a.uti");
  RegisterGame();
  tmp.MakeFolder("prog/uninstall/removal_results.rtf"); // a folder where the report goes: saving it fails
  EXPECT_EQ(Run({kYes}), TRunOutcome::EndedAfterRemovalBegan);
  EXPECT_FALSE(GameHas("override/a.uti"));
  ASSERT_EQ(ui.Notices.size(), 1u);
  EXPECT_EQ(ui.Notices[0].Title, "Oops!");
}

} // namespace
