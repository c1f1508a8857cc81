// The game-folder question of the install command: the folder found or remembered, and the terminal prompt.

#include "patcher/cli/InstallCommand.h"

#include "tests/patcher_cli/InstallCommandTest.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SteamTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace installtest;

// The run in this process, the home and the lookup's places inside the temporary folder; `input` is what the
// player types when `interactive`.
class GameFolderQuestionTest : public InstallCommandTest {
protected:
  struct TRun {
    int status = -1;
    std::vector<std::string> out;
  };

  TRun Run(kestrun::cli::TInstallOptions options, bool interactive, const std::string& input = {}) const {
    const testsupport::ScopedEnvironment home("HOME", tmp.Path().c_str());
    const testsupport::ScopedEnvironment prefix("WINEPREFIX", (tmp.Text() + "no-prefix").c_str());
    options.ProgramFolder = Prog();
    options.SteamFolders = {tmp.Text() + "steam"};
    options.Reinstall = true; // each run takes the one before out first
    std::istringstream in(input);
    const kestrun::cli::TTerminal terminal{.OutputIsTerminal = false, .Interactive = interactive, .In = &in};
    std::ostringstream out;
    std::ostringstream err;
    TRun run;
    run.status = kestrun::cli::RunInstall(options, Prog(), out, err, terminal);
    run.out = LinesOf(out.str());
    return run;
  }
  // A second copy of the game in a Steam library, which the lookup finds.
  fs::path SteamGame() const {
    testsupport::WriteSteamFolder(tmp.Path() / "steam", {});
    const fs::path game = testsupport::InstallSteamApp(tmp.Path() / "steam", 32370, "Velmor");
    testsupport::WriteFileBytes(game / "dialog.tlk", OriginalTable());
    return game;
  }
  // A line that is `line`, or ends in it after a prompt that the terminal keeps on the same line.
  static bool Has(const TRun& run, const std::string& line) {
    return std::any_of(run.out.begin(), run.out.end(),
                       [&line](const std::string& each) { return each.ends_with(line); });
  }
  static constexpr const char* kQuestion = "Please select the folder where your game is installed.";
};

// A mod that does not ask for the lookup still has the question pre-filled: with no terminal, the folder found
// answers it; on a terminal, an empty line takes it.
TEST_F(GameFolderQuestionTest, TheFolderFoundAnswersWhateverTheModSays) {
  MakeMod(InstallerMod("ConfirmMessage=N/A\nLookupGameFolder=0\n"));
  const fs::path game = SteamGame();
  const std::string where = " (found in the Steam library " + (tmp.Path() / "steam").string() + ")";

  TRun run = Run({}, false);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(Has(run, std::string(kQuestion) + ' ' + game.string() + where));
  EXPECT_EQ(TextsOf((game / "dialog.tlk").string()),
            (std::vector<std::string>{"Old line", "Another", "Brand new line"}));

  run = Run({}, true, "\n");
  EXPECT_EQ(run.status, 0);
  const std::string prompt = std::string(kQuestion) + " [" + game.string() + "] ";
  EXPECT_TRUE(std::any_of(run.out.begin(), run.out.end(),
                          [&prompt](const std::string& line) { return line.rfind(prompt, 0) == 0; }));
}

// The folder chosen last time is offered before the one the lookup finds.
TEST_F(GameFolderQuestionTest, TheRememberedFolderIsOfferedFirst) {
  MakeMod(InstallerMod("ConfirmMessage=N/A\n"));
  SteamGame();
  kestrun::cli::TInstallOptions options;
  options.GameFoldersFile = tmp.Text() + "config/kestrun/game-folders";
  options.GameFolder = Game();
  ASSERT_EQ(Run(options, false).status, 0);
  EXPECT_EQ(tmp.Read("config/kestrun/game-folders"), "game1=" + Game() + "\n");

  options.GameFolder.reset();
  const TRun run = Run(options, false);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(Has(run, std::string(kQuestion) + ' ' + Game() + " (found in the folder chosen last time)"));
  EXPECT_EQ(TextsOf(Game() + "/dialog.tlk"), (std::vector<std::string>{"Old line", "Another", "Brand new line"}));

  // Without the file (a script's run), nothing earlier runs chose is offered.
  options.GameFoldersFile.clear();
  EXPECT_TRUE(Has(Run(options, false), std::string(kQuestion) + ' ' +
                                           (tmp.Path() / "steam/steamapps/common/Velmor").string() +
                                           " (found in the Steam library " + (tmp.Path() / "steam").string() + ")"));
}

// The prompt reads "~" as the home folder, says why a folder is refused and asks again, three times at most.
TEST_F(GameFolderQuestionTest, ThePromptExpandsTheHomeAndAsksAgain) {
  MakeMod(InstallerMod("ConfirmMessage=N/A\n"));
  tmp.MakeFolder("empty");
  const std::string refusedMissing = "The folder " + tmp.Text() + "nowhere does not exist; please try again.";
  const std::string refusedEmpty =
      "The folder " + tmp.Text() + "empty holds no dialog.tlk, so it is not the game's folder; please try again.";

  TRun run = Run({}, true, "~/nowhere\n~/empty\n~/game\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(Has(run, refusedMissing));
  EXPECT_TRUE(Has(run, refusedEmpty));
  EXPECT_EQ(TextsOf(Game() + "/dialog.tlk"), (std::vector<std::string>{"Old line", "Another", "Brand new line"}));

  // After the third refusal the last answer goes on, and the run stops with the engine's reason.
  run = Run({}, true, "~/nowhere\n~/empty\n~/empty\n~/game\n");
  EXPECT_NE(run.status, 0);
  EXPECT_TRUE(Has(run, "The folder " + tmp.Text() + "empty holds no dialog.tlk, so it is not the game's folder."));
}

} // namespace
