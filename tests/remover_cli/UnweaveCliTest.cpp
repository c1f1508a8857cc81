/*
 * Runs the command-line remover in-process and checks its exit status, its two output streams, the
 * game files left behind and the written report. A test first lays out the instruction file, the
 * game files and, where needed, the registry entry, and then calls Remove, which adds the folder
 * options and passes on to Cli. Scripted answers are used up in the order in which the questions
 * come, so a change in that order shows up as a different status or as different files.
 */
#include "remover/cli/UnweaveCli.h"

#include "common/FolderLocks.h"
#include "remover/app/Common.h"
#include "remover/app/RichPrompt.h"
#include "tests/remover_app/RemoverTestSupport.h"
#include "tests/support/SteamTree.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

namespace fs = std::filesystem;
using removertest::RemoverFixture;

// Runs unweave-cli in-process on folders the test builds. The registry is a Wine prefix whose drive C: is the
// test's temporary folder; the Steam client's folder is "steam" there (none unless a test makes it).
class UnweaveCliTest : public RemoverFixture {
protected:
  void SetUp() override {
    RemoverFixture::SetUp();
    tmp.MakeFolder("prefix/dosdevices");
    // With this link a registry path such as "C:\GAME" leads to the folder "game" beside the
    // prefix. The different letter case is deliberate ground for the lookup, which has to find the
    // folder all the same.
    fs::create_directory_symlink(tmp.Path(), tmp.Path() / "prefix" / "dosdevices" / "c:");
  }
  // Writes a registry file with a single key, chosen by the game. The doubled backslashes reach
  // the file as two characters, the way a registry file escapes a backslash inside keys and
  // values.
  void RegisterInWine(int game) const {
    const char* key = game == 1 ? "Software\\\\Velmor Studios\\\\Velmor" : "Software\\\\Orrin Interactive\\\\Velmor2";
    tmp.Write("prefix/system.reg",
              std::string("WINE REGISTRY Version 2\n\n[") + key + "] 1700000000\n\"Path\"=\"C:\\\\GAME\"\n");
  }
  int Cli(std::vector<std::string> args) {
    // Both streams are emptied first, so what a test reads afterwards comes from the latest run
    // alone.
    out.str("");
    err.str("");
    return unweave::RunUnweaveCli(args, out, err, Prog().string() + "/");
  }
  int Remove(std::vector<std::string> extra) {
    std::vector<std::string> args{"remove",
                                  "--program-folder",
                                  Prog().string(),
                                  "--wine-prefix",
                                  (tmp.Path() / "prefix").string(),
                                  "--steam-folder",
                                  (tmp.Path() / "steam").string()};
    // The extra options go after the fixed ones. A test that needs other values for the fixed
    // folders calls Cli directly.
    args.insert(args.end(), extra.begin(), extra.end());
    return Cli(args);
  }
  std::string Report() const { return tmp.Read("prog/uninstall/removal_results.rtf"); }

  std::ostringstream out;
  std::ostringstream err;
};

TEST_F(UnweaveCliTest, Usage) {
  EXPECT_EQ(Cli({"--help"}), 0);
  EXPECT_NE(out.str().find("usage-doc"), std::string::npos);
  EXPECT_EQ(Cli({"--version"}), 0);
  EXPECT_EQ(out.str(), "unweave-cli " + unweave::VersionText() + "\n");
  EXPECT_EQ(Cli({"remove", "--help"}), 0);
  EXPECT_NE(out.str().find("--answers"), std::string::npos);
  // The help text is a promise to scripts: the statuses listed here are the ones the tests below
  // expect from real runs.
  for (const char* status : {"3   ended without a report, nothing changed", "5   the removal had begun, then ended",
                             "6   a question was left without an answer", "7   refused: Kestrun or another removal",
                             "64  bad usage", "--log-format"}) {
    EXPECT_NE(out.str().find(status), std::string::npos) << status;
  }
  EXPECT_EQ(Cli({"usage-doc", "--help"}), 0);
  // The subcommand has its own wording for status 0, unlike the general help checked next.
  EXPECT_NE(out.str().find("Exit status:\n  0   the document was written\n"), std::string::npos) << out.str();
  EXPECT_EQ(Cli({"--help"}), 0);
  EXPECT_NE(out.str().find("Exit status:\n  0   done"), std::string::npos) << out.str();
  // A misspelt subcommand is named as the error, although an option follows it.
  EXPECT_EQ(Cli({"remov", "--answers", "yes"}), 64);
  // Searching backwards from position 0 finds the text only at the start, so this means "begins
  // with".
  EXPECT_EQ(err.str().rfind("Unknown subcommand \"remov\"; the subcommands are remove, usage-doc.\n", 0), 0u)
      << err.str();
  // Having no arguments at all is bad usage too, as are an option without its value and a surplus
  // argument.
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {}, {"frobnicate"}, {"remove", "--bogus"}, {"remove", "--answers"}, {"usage-doc", "extra"}}) {
    EXPECT_EQ(Cli(bad), 64) << (bad.empty() ? "" : bad.back());
    EXPECT_FALSE(err.str().empty());
  }
}

TEST_F(UnweaveCliTest, WholeRemoval) {
  // One run through the stages of a removal: the file list, a restore by renaming and a 2da
  // restore from the backup folder. "sub.uti" is listed directly under override but lies in a
  // subfolder, which brings up the subfolder question, and "missing.utc" does not exist anywhere.
  WriteIni({"#game=2", "#qrestore_file_0=override\\Armor.uti", "#qrestore_file_begin_0#", "Restore your armor?",
            "#qrestore_file_end_0#", "#qrestore_2da=1", "#qrestore_2da_files=appearance.2da", "#file_list",
            "override\\my_item.uti", "Override\\Creatures\\My_Creature.utc", "override\\sub.uti",
            "override\\missing.utc"});
  GameFile("override/my_item.uti");
  GameFile("override/creatures/my_creature.utc");
  GameFile("override/deep/sub.uti");
  GameFile("override/unrelated.uti", "keep");
  GameFile("override/Armor.uti", "mod");
  GameFile("override/Armor.uti.original", "player");
  GameFile("override/appearance.2da", "changed");
  tmp.Write("prog/backup/appearance.2da", "unaltered");
  RegisterInWine(2);

  // Confirmation, the subfolder question, the restore, question E.
  EXPECT_EQ(Remove({"--answers", "yes,YES,0,Yes"}), 1);
  EXPECT_FALSE(GameHas("override/my_item.uti"));
  EXPECT_FALSE(GameHas("override/creatures/my_creature.utc"));
  EXPECT_FALSE(GameHas("override/deep/sub.uti"));
  EXPECT_EQ(tmp.Read("game/override/unrelated.uti"), "keep");
  // The modified file is deleted and the ".original" one renamed into its place, so the latter is
  // gone afterwards.
  EXPECT_EQ(tmp.Read("game/override/Armor.uti"), "player");
  EXPECT_FALSE(GameHas("override/Armor.uti.original"));
  EXPECT_EQ(tmp.Read("game/override/appearance.2da"), "unaltered");
  // The changed 2da is copied aside before it is replaced, which leaves a way back. The backup is
  // then moved, not copied, into the game, so its old place is empty.
  EXPECT_EQ(tmp.Read("prog/Backup Uninstall/appearance.2da"), "changed");
  EXPECT_FALSE(tmp.Exists("prog/backup/appearance.2da"));

  // The report shows the folder in its display form, with each backslash doubled because a single
  // one would start a control word in rich text.
  const std::string game = unweave::DoubleSlash(unweave::HostDisplayForm(tmp.Path() / "prefix/dosdevices/c:/game"));
  // The report is compared as a whole, so the order of its parts counts as well: heading, file
  // list, restored files, 2da files and the totals. Paths are shown in proper case, "Override" for
  // "override", and the file found in the subfolder appears under its real place, "Deep".
  const std::string expected =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 Times New Roman;}}\r\n" +
      std::string(unweave::kColourTable) +
      "\r\n\\viewkind4\\uc1\\pard\\cf1\\f0\\fs24 \\cf6\\b Game is V2\\cf1\\b0\\par\r\n"
      "\\cf6\\b Game Directory Is: " +
      unweave::ProperCasePath(game + "\\\\") +
      "\\cf1\\b0\\par\r\n"
      "\\cf6\\b App Directory Is: " +
      unweave::ProperCasePath(unweave::DoubleSlash(unweave::HostDisplayForm(Prog())) + "\\\\") +
      "\\cf1\\b0\\par\r\n\\par\r\n\\par\r\n"
      "\\cf3 Delete Successful - \\cf1 Override\\\\my_item.uti\\cf1\\par\r\n"
      "\\cf3 Delete Successful - \\cf1 Override\\\\Creatures\\\\My_Creature.utc\\cf1\\par\r\n"
      "\\cf3 Delete Successful - \\cf1 Override\\\\Deep\\\\sub.uti\\cf1\\par\r\n"
      "\\cf10 File Not Found: \\cf1 Override\\\\missing.utc\\cf1\\par\r\n"
      "\\par\r\n\\par\r\n\\par\r\n"
      "\\cf1 QRestoreFile: \\cf3 Delete Successful - \\cf1 Override\\\\Armor.uti\\par\r\n"
      "\\cf1 QRestoreFile: \\cf3 Renamed \\cf1 Override\\\\Armor.uti.original\\cf3  to \\cf1 Override\\\\Armor.uti"
      "\\par\r\n"
      "\\cf1 QRestore2da: \\cf3 FileCopy \\cf1Override\\\\appearance.2da\\cf3  to \\cf1 Backup "
      "Uninstall\\\\appearance.2da\\par\r\n"
      "\\cf1 QRestore2da: \\cf3 Delete Successful - \\cf1 Override\\\\appearance.2da\\par\r\n"
      "\\cf1 QRestore2da: \\cf3 FileCopy \\cf1 Backup\\\\appearance.2da\\cf3  to \\cf1 Backup Uninstall\\\\original "
      "install backup.appearance.2da\\par\r\n"
      "\\cf1 QRestore2da: \\cf3 Renamed \\cf1 Backup\\\\appearance.2da\\cf3  to \\cf1 Override\\\\appearance.2da"
      "\\par\r\n"
      "\\par\r\n\\par\r\n\\cf6\\b 0 errors.\\b0\\par\r\n"
      "\\cf6\\b 1 files not found.\\b0\\par\r\n"
      "\\par\r\n\\par\r\n\\par\r\n}";
  EXPECT_EQ(Report(), expected);
  const std::string transcript = out.str();
  EXPECT_NE(transcript.find("--- Question: Confirm Remove Mod\n  This will remove some mod that\n"), std::string::npos);
  // The transcript prints the caption of the chosen button, even when the answer was given as a
  // number.
  EXPECT_NE(transcript.find("Buttons: [0] Yes [1] No (default)\nAnswer: Yes\n"), std::string::npos);
  EXPECT_NE(transcript.find("--- Question: Confirm Delete in Subfolder\n"), std::string::npos);
  // Prompts read as the message box shows them: a control symbol's space stays between the words.
  EXPECT_NE(transcript.find("in a folder named Backup Uninstall located in the folder"), std::string::npos);
  EXPECT_NE(transcript.find("Game folder: " + (tmp.Path() / "prefix/dosdevices/c:/game").string() + "\n"),
            std::string::npos);
  EXPECT_NE(transcript.find("Report: " + (Prog() / "uninstall" / "removal_results.rtf").string() + "\n"),
            std::string::npos);
  // Every question was answered and no answer was left over, so there is nothing to complain
  // about. A file not found belongs in the report, not here.
  EXPECT_EQ(err.str(), "");
}

TEST_F(UnweaveCliTest, ExitStatuses) {
  RegisterInWine(1);
  struct Case {
    std::vector<std::string> ini;
    std::vector<std::string> args;
    int status;
  };
  // The statuses rise with what went wrong: 0 is a clean run, 1 files not found and 2 errors, such
  // as a folder that bears the name of a listed file or a path that leads out of the game folder.
  // 3 means it ended early without a report, by a "No" or an unsupported game number, and 4 that
  // the instructions could not be used.
  const std::vector<Case> cases = {
      {{"#game=1", "#file_list", "override\\a.uti"}, {"--answers", "Yes"}, 0},
      {{"#game=1", "#file_list", "override\\a.uti", "override\\none.uti"}, {"--answers", "0"}, 1},
      {{"#game=1", "#file_list", "override\\folder.uti"}, {"--answers", "yes"}, 2},
      {{"#game=1", "#file_list", "..\\escape.uti"}, {"--answers", "yes"}, 2},
      {{"#game=1", "#file_list", "override\\a.uti"}, {"--answers", "No"}, 3},
      {{"#game=3"}, {"--answers", "yes"}, 3},
      {{"#game=abc"}, {"--answers", "yes"}, 4},
  };
  for (const Case& c : cases) {
    // Set up anew for each case, since an earlier case may have deleted the file.
    GameFile("override/a.uti");
    GameFile("override/folder.uti/inside");
    WriteIni(c.ini);
    // Without this, a report from the case before would hide that this run wrote none.
    fs::remove(Prog() / "uninstall" / "removal_results.rtf");
    EXPECT_EQ(Remove(c.args), c.status) << c.ini.back() << " " << c.args.back();
    // Statuses 0 to 2 come with a report, 3 and 4 without one.
    EXPECT_EQ(tmp.Exists("prog/uninstall/removal_results.rtf"), c.status <= 2) << c.ini.back();
  }
  fs::remove(Prog() / "uninstall" / "uninstall_data.ini");
  // No answer is needed here: the run ends over the absent instruction file before the first
  // question, otherwise the status would be 6.
  EXPECT_EQ(Remove({}), 4);
}

// Kestrun keeps the same lock in the folders it works in: while it holds the program folder or the game
// folder, the removal is refused with its own status and changes nothing; it holds both itself until its
// report is written, and lets them go.
TEST_F(UnweaveCliTest, ARemovalIsRefusedWhileKestrunWorksInTheProgramOrTheGameFolder) {
  RegisterInWine(1);
  WriteIni({"#game=1", "#file_list", "override\\a.uti"});
  // Spelled through the link in the Wine prefix, because the refusal names the folder by the path
  // found through the registry.
  const fs::path game = tmp.Path() / "prefix/dosdevices/c:/game";
  const struct {
    const char* name;
    fs::path held;
  } cases[] = {{.name = "program folder", .held = Prog()}, {.name = "game folder", .held = game}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameFile("override/a.uti");
    // Plays the part of the other program by taking the lock of the same name. It is created
    // inside the loop, so each case starts with no lock held.
    common::FolderLocks kestrunRun(common::kRunLockFileName);
    ASSERT_TRUE(kestrunRun.Acquire(c.held));
    EXPECT_EQ(Remove({"--answers", "yes"}), 7);
    EXPECT_NE(out.str().find("Kestrun or another removal is working in " + c.held.string() + "."), std::string::npos)
        << out.str();
    EXPECT_EQ(err.str(),
              "unweave-cli: Refused: Kestrun or another removal is working in the folders; nothing was "
              "changed.\n");
    // The refusal comes before the first deletion and leaves no report, even though the answer
    // "yes" was ready.
    EXPECT_TRUE(GameHas("override/a.uti"));
    EXPECT_FALSE(tmp.Exists("prog/uninstall/removal_results.rtf"));

    kestrunRun.ReleaseAll();
    // The same command succeeds once the lock is gone, which shows that nothing else caused the
    // refusal.
    EXPECT_EQ(Remove({"--answers", "yes"}), 0) << err.str();
    EXPECT_FALSE(GameHas("override/a.uti"));
    // A finished run must not leave its own lock files behind in either folder.
    for (const char* folder : {"prog", "game"}) EXPECT_FALSE(tmp.Exists(std::string(folder) + "/.kestrun.lock"));
    // The next case checks that a refused run writes no report, so this one has to go.
    fs::remove(Prog() / "uninstall" / "removal_results.rtf");
  }
}

TEST_F(UnweaveCliTest, UnansweredQuestionIsClosed) {
  WriteIni({"#game=1", "#file_list", "override\\a.uti"});
  GameFile("override/a.uti");
  RegisterInWine(1);
  // A question without an answer counts as closed, which is not a "Yes", so nothing is deleted.
  EXPECT_EQ(Remove({}), 6);
  EXPECT_NE(err.str().find("no answer was given for the question \"Confirm Remove Mod\""), std::string::npos);
  EXPECT_NE(out.str().find("Answer: (closed without a button)"), std::string::npos);
  EXPECT_TRUE(GameHas("override/a.uti"));

  // The unusable answer settles the first question. The "yes" behind it is not tried in its place,
  // and the file stays.
  EXPECT_EQ(Remove({"--answers", "maybe,yes"}), 6);
  EXPECT_NE(err.str().find("the answer \"maybe\" names no button of the question \"Confirm Remove Mod\""),
            std::string::npos);
  EXPECT_TRUE(GameHas("override/a.uti"));
}

// A list shorter than the questions leaves a question closed: the run goes on as the window would, but the exit
// status says that the script did not decide it. Answers left over are named.
TEST_F(UnweaveCliTest, UnansweredQuestionHasItsOwnStatusAndUnusedAnswersAreNamed) {
  RegisterInWine(1);
  WriteIni({"#game=1", "#qdelete_file_0=override\\b.uti", "#qdelete_file_begin_0#", "Delete b?", "#qdelete_file_end_0#",
            "#file_list", "override\\a.uti"});
  GameFile("override/a.uti");
  GameFile("override/b.uti");
  // The single "yes" goes to the first confirmation. The question about b.uti is then closed, so
  // that file stays, while a.uti from the file list needs no question of its own. A report is
  // written as usual, yet 6 takes the place of the 0 that the files alone would give.
  EXPECT_EQ(Remove({"--answers", "yes"}), 6);
  EXPECT_TRUE(GameHas("override/b.uti"));
  EXPECT_FALSE(GameHas("override/a.uti"));
  EXPECT_TRUE(tmp.Exists("prog/uninstall/removal_results.rtf"));
  EXPECT_NE(err.str().find("no answer was given for the question \"Confirm Delete\""), std::string::npos);

  GameFile("override/a.uti");
  // "yes" confirms and "no" keeps b.uti; the last two answers meet no question. Leftovers are only
  // mentioned on the error stream and do not change the status, and neither does a declined
  // deletion.
  EXPECT_EQ(Remove({"--answers", "yes,no,yes,later", "--pick", "x.2da"}), 0);
  EXPECT_TRUE(GameHas("override/b.uti"));
  EXPECT_NE(err.str().find("unweave-cli: answers not used: \"yes\", \"later\"\n"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("unweave-cli: --pick answers not used: \"x.2da\"\n"), std::string::npos) << err.str();
}

// Files were removed, then the report could not be written: not the status of a run that changed nothing.
TEST_F(UnweaveCliTest, RunThatChangedFilesButWroteNoReport) {
  RegisterInWine(1);
  WriteIni({"#game=1", "#file_list", "override\\a.uti"});
  GameFile("override/a.uti");
  tmp.MakeFolder("prog/uninstall/removal_results.rtf"); // a folder where the report goes: saving it fails
  // Status 5 and not 3, because a.uti was already gone when saving the report failed. A script
  // must be able to tell this from a run that changed nothing.
  EXPECT_EQ(Remove({"--answers", "yes"}), 5);
  EXPECT_FALSE(GameHas("override/a.uti"));
  EXPECT_NE(out.str().find("The removal ended without a report after it had begun"), std::string::npos);
  // The obstacle is still there, but a declined run never gets as far as saving.
  EXPECT_EQ(Remove({"--answers", "no"}), 3);
  EXPECT_NE(out.str().find("Removal declined; nothing was changed."), std::string::npos);
  EXPECT_EQ(err.str(), "unweave-cli: Removal declined; nothing was changed.\n") << "the reason goes to both";
}

TEST_F(UnweaveCliTest, TheTranscriptAsJsonLinesOrOnlyItsSummary) {
  RegisterInWine(1);
  WriteIni({"#game=1", "#file_list", "override\\a.uti", "override\\none.uti"});
  GameFile("override/a.uti");
  EXPECT_EQ(Remove({"--answers", "yes", "--log-format", "json"}), 1);
  std::vector<std::string> lines;
  std::istringstream printed(out.str());
  for (std::string line; std::getline(printed, line);) lines.push_back(line);
  // One JSON object per line: the question, the game folder and the summary. The prompt spans
  // several lines when shown as text, so the count of three also proves that its breaks do not
  // split the object.
  ASSERT_EQ(lines.size(), 3u) << out.str();
  EXPECT_EQ(lines[0].rfind("{\"level\":\"question\",\"message\":\"Confirm Remove Mod\",\"text\":\"This will remove", 0),
            0u)
      << lines[0];
  EXPECT_NE(lines[0].find(",\"buttons\":\"[0] Yes [1] No (default)\",\"answer\":\"Yes\"}"), std::string::npos)
      << lines[0];
  EXPECT_EQ(lines[1], "{\"level\":\"info\",\"message\":\"Game folder: " +
                          (tmp.Path() / "prefix/dosdevices/c:/game").string() + "\"}");
  const std::string reportPath = (Prog() / "uninstall" / "removal_results.rtf").string();
  // The summary repeats the exit status as a field next to its parts, so a reader of the log needs
  // no access to the process status. Errors and files not found are numbers, not strings.
  EXPECT_EQ(lines[2],
            "{\"level\":\"summary\",\"message\":\"0 errors, 1 files not found.\",\"outcome\":\"report "
            "written\",\"report\":\"" +
                reportPath + "\",\"errors\":0,\"notFound\":1,\"exitStatus\":1}");

  // The first run deleted the file; without a new one this run would count two files not found.
  GameFile("override/a.uti");
  EXPECT_EQ(Remove({"--answers", "yes", "--quiet"}), 1);
  // Quiet mode drops the question and the game folder line and keeps the result and the place of
  // the report. The exit status stays the same.
  EXPECT_EQ(out.str(), "0 errors, 1 files not found.\nReport: " + reportPath + "\n");
}

// The folder given is the folder used, whatever the registry names; the transcript says which it was.
TEST_F(UnweaveCliTest, GivenGameFolderWinsOverTheRegistry) {
  RegisterInWine(1); // names "game"
  WriteIni({"#game=1", "#file_list", "override\\a.uti"});
  GameFile("override/a.uti");
  // The zero bytes are added as a counted string, because a literal with zeros inside would be cut
  // at the first one.
  tmp.Write("other/dialog.tlk", std::string("TLK V3.0") + std::string(12, '\0'));
  tmp.Write("other/override/a.uti", "data");
  EXPECT_EQ(Remove({"--game-folder", (tmp.Path() / "other").string(), "--answers", "yes,ok"}), 0);
  // Both folders hold a file of the same name, so the pair of checks shows which of them was used.
  EXPECT_FALSE(tmp.Exists("other/override/a.uti"));
  EXPECT_TRUE(GameHas("override/a.uti"));
  EXPECT_NE(out.str().find("Game folder: " + (tmp.Path() / "other").string() + "\n"), std::string::npos);
  EXPECT_NE(Report().find(
                unweave::ProperCasePath(unweave::DoubleSlash(unweave::HostDisplayForm(tmp.Path() / "other")) + "\\\\")),
            std::string::npos);
}

// Without a registry entry the game is found in the second Steam library; a damaged manifest in the first is
// passed over, and the transcript says both.
TEST_F(UnweaveCliTest, GameFoundInASteamLibrary) {
  // RegisterInWine is not called, which leaves the Steam libraries as the source of the game
  // folder.
  WriteIni({"#game=1", "#file_list", "override\\a.uti"});
  testsupport::WriteSteamFolder(tmp.Path() / "steam", {tmp.Path() / "disk2"});
  // The block is opened and never closed, which gives the reason quoted in the transcript. The
  // search has to go on to the second library instead of ending at this file.
  tmp.Write("steam/steamapps/appmanifest_32370.acf", "\"AppState\" {");
  const fs::path game = testsupport::InstallSteamApp(tmp.Path() / "disk2", common::kFirstGameSteamApp, "Velmor");
  fs::create_directories(game / "override");
  testsupport::WriteFileBytes(game / "override" / "a.uti", "data");
  EXPECT_EQ(Remove({"--answers", "yes"}), 0) << out.str() << err.str();
  EXPECT_FALSE(fs::exists(game / "override" / "a.uti"));
  EXPECT_NE(out.str().find("--- Steam file " + (tmp.Path() / "steam" / "steamapps" / "appmanifest_32370.acf").string() +
                           " is malformed (the file ends inside a block), ignored\n"),
            std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find("--- Game folder found in the Steam library " + (tmp.Path() / "disk2").string() + "\n"),
            std::string::npos);
  EXPECT_NE(out.str().find("Game folder: " + game.string() + "\n"), std::string::npos);
}

// Changes the working folder for one test.
class WorkingFolder {
public:
  // The old folder is read in the initialiser, which runs before the body changes it; the other
  // way round there would be nothing to return to.
  explicit WorkingFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
  // Runs at the end of the scope even when an ASSERT leaves the test early, so later tests in the
  // same process do not start in a temporary folder.
  ~WorkingFolder() { fs::current_path(previous_); }
  // A copy would change the folder back a second time, at a moment nobody expects.
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
  fs::path previous_;
};

TEST_F(UnweaveCliTest, RelativeFoldersAreMadeAbsolute) {
  WriteIni({"#game=1", "#qdelete_file_0=readme.txt", "#qdelete_file_begin_0#", "Delete the readme?",
            "#qdelete_file_end_0#"});
  GameFile("readme.txt");
  // Has to outlive the call below, as the relative paths are resolved against it. The instruction
  // file is written first, so the program folder exists by now.
  const WorkingFolder inProgram(Prog());
  // Cli and not Remove, since Remove would put the absolute folders in front. From the program
  // folder, "." is "prog" and "../game" its neighbour; "../no-wine" does not exist and so yields
  // no registry entry.
  EXPECT_EQ(Cli({"remove", "--program-folder", ".", "--game-folder", "../game", "--wine-prefix", "../no-wine",
                 "--answers", "yes,ok,yes"}),
            0);
  EXPECT_FALSE(GameHas("readme.txt"));
  const std::string written = Report();
  // Builds a folder the way the report prints it: display form, doubled backslashes, a closing
  // separator and proper case.
  auto shown = [](const fs::path& folder) {
    return unweave::ProperCasePath(unweave::DoubleSlash(unweave::HostDisplayForm(folder)) + "\\\\");
  };
  // The absolute folders must appear here; "." or ".." in the report would mean nothing to someone
  // reading it later.
  EXPECT_NE(written.find("Game Directory Is: " + shown(Game()) + "\\cf1"), std::string::npos) << written;
  EXPECT_NE(written.find("App Directory Is: " + shown(Prog()) + "\\cf1"), std::string::npos) << written;
  EXPECT_NE(written.find("QDeleteFile: \\cf3 Delete Successful - \\cf1 readme.txt\\par"), std::string::npos) << written;
  EXPECT_NE(out.str().find("Report: " + (Prog() / "uninstall" / "removal_results.rtf").string() + "\n"),
            std::string::npos);
}

TEST_F(UnweaveCliTest, GameChoicePickerAndLocateAreAnswered) {
  // The file names game 1 but also asks for a choice, and the choice made below wins: the report
  // speaks of V2. The 2da to restore lies in "modules" and not in "override", so the run asks for
  // its place.
  WriteIni({"#game=1", "#game_select=1", "#qrestore_2da=1", "#qrestore_2da_files=appearance.2da"});
  GameFile("modules/appearance.2da", "changed");
  tmp.Write("prog/backup/appearance.2da", "unaltered");
  // No registry: the folder picker is answered; game 2 by caption; G2 "No"; a wrong pick, "No"; the right pick.
  EXPECT_EQ(
      Remove({"--game-folder", Game().string(), "--answers", "yes,velmor 2 orrin,ok,no,no", "--pick",
              (Game() / "modules" / "other.2da").string(), "--pick", (Game() / "modules" / "appearance.2da").string()}),
      0);
  // The backup replaces the file where it was located, not in the override folder.
  EXPECT_EQ(tmp.Read("game/modules/appearance.2da"), "unaltered");
  EXPECT_NE(out.str().find("--- Folder picker: Find Velmor main folder\nAnswer: " + Game().string()),
            std::string::npos);
  EXPECT_NE(out.str().find("--- Open file: Locate appearance.2da"), std::string::npos);
  EXPECT_NE(out.str().find("--- Question: Hmm"), std::string::npos);
  EXPECT_NE(Report().find("Game is V2"), std::string::npos);
}

TEST_F(UnweaveCliTest, CancelledPickerEndsWithoutAReport) {
  WriteIni({"#game=1"});
  // Both questions get their answers, so the status is not 6; it is the folder picker that has
  // none, for lack of a --game-folder. That counts as cancelling it and ends the run with 3.
  EXPECT_EQ(Remove({"--answers", "yes,ok"}), 3);
  EXPECT_NE(out.str().find("--- Notice (information): Aborting\n  Invalid game folder - shutting down.\n"),
            std::string::npos);
  EXPECT_FALSE(tmp.Exists("prog/uninstall/removal_results.rtf"));
}

TEST_F(UnweaveCliTest, UsageDocument) {
  // The folder "author" does not exist beforehand; it is created along with its "uninstall"
  // folder.
  EXPECT_EQ(Cli({"usage-doc", "--program-folder", (tmp.Path() / "author").string()}), 0);
  const fs::path written = tmp.Path() / "author" / "uninstall" / "Unweave Usage.rtf";
  // Only the path is printed, so a script can take the output as it is.
  EXPECT_EQ(out.str(), written.string() + "\n");
  EXPECT_NE(tmp.Read("author/uninstall/Unweave Usage.rtf").find("This was made with version"), std::string::npos);

  tmp.Write("blocked", "a file where the folder should be");
  // A plain file stands where the folder should be, so the document cannot be written: status 3,
  // with the reason on the error stream.
  EXPECT_EQ(Cli({"usage-doc", "--program-folder", (tmp.Path() / "blocked").string()}), 3);
  EXPECT_FALSE(err.str().empty());
}

} // namespace
