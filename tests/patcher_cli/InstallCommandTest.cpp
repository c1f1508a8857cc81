// Installing a mod from the command line: what it changes and saves, and the options and file names
// that say which mod, game and instruction file.

#include "patcher/cli/InstallCommand.h"

#include "common/RtfReader.h"
#include "patcher/engine/UProgressLog.h"
#include "tests/patcher_cli/InstallCommandTest.h"
#include "tests/support/ShellScript.h"
#include "tests/support/SteamTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace installtest;

// The colour a printed (plain-form) log line's level gives it in the rich log.
common::Rgb ColourOfPlainLine(const std::string& line) {
  // Each prefix runs up to and including the tab, so no entry is the start of another and their
  // order does not matter: " [STATUS - ERROR] \tx" cannot match the plain " [STATUS] \t" entry and
  // gets kErrorColor, the same colour as " [Error] \tx".
  const struct {
    const char* prefix;
    common::Rgb colour;
  } prefixes[] = {
      {" [Debug] \t", kestrun::kDebugColor},          {" [Error] \t", kestrun::kErrorColor},
      {" [Warning] \t", kestrun::kWarningColor},      {" [Install] \t", kestrun::kInstallColor},
      {" [STATUS] \t", kestrun::kStatusColor},        {" [STATUS - WARNING] \t", kestrun::kWarningColor},
      {" [STATUS - ERROR] \t", kestrun::kErrorColor},
  };
  for (const auto& p : prefixes) {
    if (line.rfind(p.prefix, 0) == 0) return p.colour;
  }
  // ADD_FAILURE marks the test as failed but lets it go on, so a colour must still be returned.
  // FAIL() would not compile here, because it returns without a value.
  ADD_FAILURE() << "not a log line: " << line;
  return {};
}

// The numbers follow from the two tables. The game's holds "Old line" (0) and "Another" (1), the
// mod's "Brand new line" (0) and "Old line" (1). StrRef1=0 brings a new text, which becomes entry
// 2; StrRef2=1 brings a text the game has at 0, which is reused. Hence "1 new entries, 1 entries
// already existed" and three texts at the end.
TEST_F(InstallCommandTest, InstallsAModAndSavesTheTableTheBackupAndTheRichLog) {
  MakeMod(InstallerMod());
  const CliRun run = Cli({"install", "--program-folder", Prog(), "--game-folder", Game(), "--yes"});

  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // This must stop the test when it fails, since the checks below index the first three lines and
  // the last two.
  ASSERT_GE(run.out.size(), 4u);
  EXPECT_EQ(run.out[0], "Confirm: This will start patching the necessary game files. Do you want to do this? Yes");
  // The game folder holds the mod's record: it is asked before the run starts.
  EXPECT_EQ(run.out[1], "Please select the folder where your game is installed. " + Game());
  // Only the start of the line is compared; what follows "started" is left open.
  EXPECT_EQ(run.out[2].rfind(" [STATUS] \tInstallation started ", 0), 0u);
  const std::vector<std::string> log = LogLines(run);
  // Guards log.end() - 5 below, which would point before the beginning of a shorter log.
  ASSERT_GE(log.size(), 5u);
  const std::vector<std::string> expectedTail = {
      " [Debug] \tAppending new entry to dialog.tlk, new StrRef is 2",
      " [Debug] \tIdentical string for append StrRef 1 found in dialog.tlk StrRef 0, reusing it instead.",
      " [Install] \tSaving unaltered backup copy of dialog.tlk file in " + Prog() + "/backup/",
      " [Install] \tdialog.tlk file updated with 1 new entries, 1 entries already existed.",
      " [STATUS] \tDone. All changes have been applied.",
  };
  EXPECT_EQ(std::vector<std::string>(log.end() - 5, log.end()), expectedTail);
  EXPECT_EQ(run.out[run.out.size() - 2],
            "Information: The Installer is finished. Please check the progress log to ensure no errors or warnings "
            "occured.");
  EXPECT_EQ(run.out.back(), "Log saved to " + Prog() + "/installlog.rtf");

  EXPECT_EQ(TextsOf(Game() + "/dialog.tlk"), (std::vector<std::string>{"Old line", "Another", "Brand new line"}));
  EXPECT_EQ(tmp.Read("prog/backup/dialog.tlk"), OriginalTable());

  // The saved log shows every printed line in its level's colour.
  const common::StyledDocument saved = common::ReadRtf(tmp.Read("prog/installlog.rtf"));
  // One paragraph per printed log line is what makes the index i valid for both lists in the loop.
  ASSERT_EQ(saved.paragraphs.size(), log.size());
  for (size_t i = 0; i < log.size(); ++i) {
    SCOPED_TRACE(log[i]);
    // The printed line and the saved paragraph introduce a message differently, so only the text
    // after the first tab is compared, against the end of the paragraph.
    const std::string message = log[i].substr(log[i].find('\t') + 1);
    const std::string shown = saved.paragraphs[i].PlainText();
    EXPECT_EQ(shown.substr(shown.size() - message.size()), message);
    ASSERT_FALSE(saved.paragraphs[i].runs.empty());
    EXPECT_EQ(saved.paragraphs[i].runs[0].style.colour, ColourOfPlainLine(log[i]));
  }
}

// No --yes is passed and there is no terminal to ask, so the run gets past the confirmation only
// because ConfirmMessage=N/A leaves the question out.
TEST_F(InstallCommandTest, APlainTextLogIsSavedAsThePrintedLines) {
  MakeMod(InstallerMod("PlaintextLog=1\nConfirmMessage=N/A\n"));
  const CliRun run = Cli({"install", "--program-folder", Prog(), "--game-folder", Game(), "--color", "never"});
  EXPECT_EQ(run.status, 0);
  std::string printed;
  // LogLines drops the lines that are not part of the log, such as the folder question, and
  // LinesOf has cut the line ends, so each line gets its own back before the byte-for-byte
  // comparison.
  for (const std::string& line : LogLines(run)) printed += line + "\n";
  EXPECT_EQ(tmp.Read("prog/installlog.txt"), printed);
  EXPECT_FALSE(tmp.Exists("prog/installlog.rtf"));
}

// Without InstallerMode=1 no game folder is passed; --pick maps the name the mod uses to the file
// to change. The file on disk is "Dialog.tlk" and the name "dialog.tlk", so the path given is used
// as it stands.
TEST_F(InstallCommandTest, PatcherModeChangesTheFilesNamedByPick) {
  MakeMod("[Settings]\nFileExists=1\nConfirmMessage=N/A\n[TLKList]\nStrRef1=0\n");
  const std::string picked = tmp.Write("elsewhere/Dialog.tlk", OriginalTable()).string();
  const CliRun run = Cli({"install", "--program-folder", Prog(), "--pick", "dialog.tlk=" + picked});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(TextsOf(picked), (std::vector<std::string>{"Old line", "Another", "Brand new line"}));
  EXPECT_EQ(TextsOf(Game() + "/dialog.tlk").size(), 2u) << "the game folder is not touched";
  EXPECT_EQ(run.out.back(), "Log saved to " + Prog() + "/installlog.rtf");
}

// The empty changes.ini lists no strings, so the new line can reach the picked table only if
// other.ini was really taken from the command line.
TEST_F(InstallCommandTest, FileNamesFollowTheOptionsAsTheUsageLineSays) {
  MakeMod("");
  tmp.Write("prog/kestrundata/other.ini", "[Settings]\nFileExists=1\n[TLKList]\nStrRef1=0\n");
  tmp.Write("prog/kestrundata/other.rtf", "{\\rtf1 Another description.}");
  const std::string picked = tmp.Write("elsewhere/dialog.tlk", OriginalTable()).string();
  const std::string pick = "dialog.tlk=" + picked;
  // The first bare name is the instruction file and the second the description. They may follow
  // the options directly, stand after "--", or be split by it. The second row also repeats --yes,
  // which the common arguments already hold.
  for (const std::vector<std::string>& files : std::vector<std::vector<std::string>>{
           {"--pick", pick, "other.ini"},
           {"--pick", pick, "--yes", "--", "other.ini"},
           {"--pick", pick, "--", "other.ini", "other.rtf"},
           {"--pick", pick, "other.ini", "--", "other.rtf"},
       }) {
    SCOPED_TRACE(::testing::PrintToString(files));
    // Each pass must start afresh. With the table of the pass before, "Brand new line" would
    // already be there, and the check at the end would hold even if the run changed nothing.
    std::filesystem::remove_all(tmp.Path() / "prog/backup");
    testsupport::WriteFileBytes(picked, OriginalTable());
    std::vector<std::string> args = {"install", "--program-folder", Prog(), "--yes"};
    args.insert(args.end(), files.begin(), files.end());
    const CliRun run = Cli(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(TextsOf(picked), (std::vector<std::string>{"Old line", "Another", "Brand new line"}));
  }
}

TEST_F(InstallCommandTest, TheScriptCompilerGivenOnTheCommandLineCompilesTheModsScripts) {
  MakeMod(InstallerMod("LogLevel=3\n") + "[CompileList]\nFile0=k_greet.nss\n");
  tmp.Write("prog/kestrundata/k_greet.nss", "void main() { int s = #StrRef1#; }\n");
  // The space in "my tools" is deliberate: the path stays one word only if the quotes in the
  // option's value are honoured.
  const std::string compiler =
      testsupport::WriteShellScript(tmp.Path() / "my tools/compile", testsupport::kCopyingCompiler).string();
  // Cli quotes the whole template for the shell, so the program receives it as one argument, inner
  // quotes included, and has to split it into words itself.
  const CliRun run = Cli({"install", "--program-folder", Prog(), "--game-folder", Game(), "--yes", "--script-compiler",
                          "'" + compiler + "' -o {out} {in}"});

  EXPECT_EQ(run.status, 0) << run.err;
  // The new string's number: the game's table had two entries.
  EXPECT_EQ(tmp.Read("game/override/k_greet.ncs"), "void main() { int s = 2; }\n");
  EXPECT_NE(std::find(run.out.begin(), run.out.end(), " [Install] \tCompiling script k_greet.nss..."), run.out.end());
}

// With LookupGameFolder=1 and no --game-folder, the folder found in the Steam libraries answers the picker (here
// the second library, past a damaged manifest in the first), and the line says where it was found. Found nowhere,
// the picker is cancelled as before.
TEST_F(InstallCommandTest, TheGameFolderLookupAnswersThePickerAndSaysWhereItFoundTheGame) {
  MakeMod(InstallerMod("LookupGameFolder=1\n"));
  // The Steam folder is given with a ".." in it, while the log line expected below has the plain
  // path. The Wine prefix names a folder that is not created, so nothing can be found there.
  const std::vector<std::string> args = {
      "install",       "--program-folder",       Prog(), "--steam-folder", Prog() + "/../steam",
      "--wine-prefix", tmp.Text() + "no-prefix", "--yes"};
  // No Steam folder exists yet, so this run finds nothing. The same arguments are used again
  // below, and only the files on disk differ.
  CliRun run = Cli(args);
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(std::find(run.out.begin(), run.out.end(),
                      "Please select the folder where your game is installed. cancelled (no --game-folder)"),
            run.out.end());

  const std::filesystem::path steam = tmp.Path() / "steam";
  testsupport::WriteSteamFolder(steam, {tmp.Path() / "disk2"});
  // The key "installdir" has no value, which makes the manifest malformed. The lookup must report
  // it and go on to the library on disk2 instead of giving up.
  tmp.Write("steam/steamapps/appmanifest_32370.acf", "\"AppState\" { \"installdir\" }");
  const std::filesystem::path game = testsupport::InstallSteamApp(tmp.Path() / "disk2", 32370, "Velmor");
  testsupport::WriteFileBytes(game / "dialog.tlk", OriginalTable());
  run = Cli(args);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(std::find(run.out.begin(), run.out.end(),
                      "Please select the folder where your game is installed. " + game.string() +
                          " (found in the Steam library " + (tmp.Path() / "disk2").string() + ")"),
            run.out.end());
  EXPECT_NE(std::find(run.out.begin(), run.out.end(),
                      " [Debug] \tSteam file " + (steam / "steamapps" / "appmanifest_32370.acf").string() +
                          " is malformed (a key has no value), ignored"),
            run.out.end());
  EXPECT_EQ(TextsOf((game / "dialog.tlk").string()),
            (std::vector<std::string>{"Old line", "Another", "Brand new line"}));
}

// namespaces.ini offers install options: --list-options prints them, --option ID installs one; an ID that does
// not exist, or no choice at all, is bad usage that names the options, and changes nothing.
TEST_F(InstallCommandTest, InstallOptionsAreChosenByTheirId) {
  // hard.ini is deliberately not written, so choosing "hard" gets as far as naming the option and
  // then ends with 4. That section has no Name or Description either, so the list shows its ID in
  // place of a name. IDs match in any case: "HARD" finds hard and "Easy" finds easy.
  MakeMod(InstallerMod());
  tmp.Write("prog/kestrundata/easy.ini", InstallerMod());
  tmp.Write("prog/kestrundata/easy.rtf", "{\\rtf1 Easy.}");
  tmp.Write("prog/kestrundata/namespaces.ini",
            "[Namespaces]\nNamespace1=easy\nNamespace2=hard\n"
            "[easy]\nIniName=easy.ini\nInfoName=easy.rtf\nName=Easy\n"
            "Description=Only the new line.\n"
            "[hard]\nIniName=hard.ini\nInfoName=hard.rtf\n");
  const std::string list = "  easy  Easy: Only the new line.\n  hard  hard\n";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out, err; // a part of each
  } cases[] = {
      {{"--list-options"}, 0, "Install options (--option ID):\n" + list, ""},
      {{}, 64, "", "This mod can be installed in more than one way: choose one with --option ID:\n" + list},
      {{"--option", "nightmare"}, 64, "", "No install option \"nightmare\"; the options are:\n" + list},
      {{"--option", "easy", "changes.ini"}, 64, "", "--option and an instruction file name exclude each other"},
      {{"--option", "HARD"}, 4, "Install option hard: hard", ""},
      {{"--option", "Easy"}, 0, "Install option easy: Easy", ""},
  };
  // The order of the rows matters, because they share one game folder. The row that installs comes
  // last, so every failing row before it can still compare the table with the original. A listing
  // that changed the table would be caught by the row after it.
  for (const auto& c : cases) {
    std::vector<std::string> args = {"install", "--program-folder", Prog(), "--game-folder", Game(), "--yes"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(args.back());
    const CliRun run = Cli(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    std::string out;
    for (const std::string& line : run.out) out += line + "\n";
    EXPECT_NE(out.find(c.out), std::string::npos) << out;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    if (c.status != 0) {
      EXPECT_EQ(tmp.Read("game/dialog.tlk"), OriginalTable());
    }
  }
  EXPECT_EQ(TextsOf(Game() + "/dialog.tlk"), (std::vector<std::string>{"Old line", "Another", "Brand new line"}));
}

// --data-folder takes the mod's files from a folder of any name; backups and the log go to the program folder.
TEST_F(InstallCommandTest, ADataFolderOfAnyNameHoldsTheMod) {
  MakeMod(InstallerMod());
  tmp.MakeFolder("Pale Tide");
  // Moving the folder, rather than copying it, leaves no kestrundata beside the program, so the
  // run cannot succeed by falling back to it. The parent has to be made first, as rename does not
  // create it.
  std::filesystem::rename(tmp.Path() / "prog" / "kestrundata", tmp.Path() / "Pale Tide" / "tide_files");
  const CliRun run = Cli({"install", "--program-folder", Prog(), "--data-folder", tmp.Text() + "Pale Tide/tide_files",
                          "--game-folder", Game(), "--yes"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(TextsOf(Game() + "/dialog.tlk"), (std::vector<std::string>{"Old line", "Another", "Brand new line"}));
  EXPECT_EQ(tmp.Read("prog/backup/dialog.tlk"), OriginalTable());
  EXPECT_TRUE(tmp.Exists("prog/installlog.rtf"));
  EXPECT_FALSE(tmp.Exists("Pale Tide/tide_files/backup"));
}

} // namespace
