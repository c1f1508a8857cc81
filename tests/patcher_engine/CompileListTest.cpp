/*
 * Runs the [CompileList] part of the installer from end to end, with shell scripts standing in for
 * the user's script compiler, and checks the files and log lines it leaves. A test puts the mod's
 * sources in the data folder, then loops over a table of cases: ResetGame rebuilds the game
 * folder, Run starts a new engine on a generated changes.ini, and the checks read the game and
 * backup folders and the recorded log. ResetGame has to come before a case writes its own game
 * files, because it deletes the whole folder. Data and backup files outlive a case, so a test that
 * depends on them clears them itself.
 */
#include "patcher/formats/UERFFile.h"
#include "tests/patcher_engine/EngineFixture.h"
#include "tests/support/ErfBuilder.h"
#include "tests/support/ShellScript.h"
#include "tests/support/TlkBuilder.h"
#include "tests/support/TwoDABuilder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using enginetest::Debug;
using enginetest::EngineTest;
using enginetest::Error;
using enginetest::Install;
using enginetest::Warning;
using testsupport::ErfBuilder;
using testsupport::TlkBuilder;
using testsupport::TwoDABuilder;
using namespace std::chrono_literals;

// The type number that identifies the compiled script in harbor.mod. The archive is built with it
// and searched with it, so the entry the engine writes for k_storm.ncs must carry the same number
// to be found.
constexpr uint16_t kNcs = 2010;

// A script that uses a string appended by the run and a row index the run stored, and includes a
// file of the mod that the list does not name.
constexpr const char* kSource =
    "#include \"k_inc\"\nvoid main() { int s = #StrRef1#; int r = #2dammemory#; int m = #2DAMEMORY1#; }\n";
// The game's talk table has one entry, so the appended string is StrRef 1; the table has two rows,
// so the new row is index 2.
constexpr const char* kProcessed = "#include \"k_inc\"\nvoid main() { int s = 1; int r = #2dammemory#; int m = 2; }\n";
// Holds a token on purpose: the include must reach the compiler with #StrRef1# unreplaced.
constexpr const char* kInclude = "int Helper() { return #StrRef1#; }\n";
// A script without tokens, for the tests that need no other list.
constexpr const char* kPlainSource = "void main() {}\n";

// The lists around the compile list: a string appended, a row added and its index stored.
constexpr const char* kTokenLists =
    "[TLKList]\nStrRef1=0\n"
    "[2DAList]\nTable0=spells.2da\n[spells.2da]\nAddRow0=add_spell\n[add_spell]\nlabel=storm\n2DAMEMORY1=RowIndex\n";

// Starts every test with the same mod files: entry 0 of append.tlk is the string that StrRef1=0 in
// kTokenLists refers to. A test that needs another script overwrites k_storm.nss afterwards.
class CompileListTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    WriteData("append.tlk", TlkBuilder().Add("Storm").Build());
    WriteData("k_storm.nss", kSource);
    WriteData("k_inc.nss", kInclude);
    ResetGame();
  }

  // Restores the one talk table entry and two table rows from which the 1 and 2 in kProcessed
  // follow. It also removes a k_storm.ncs installed by the previous case, which a File key would
  // otherwise keep and skip.
  void ResetGame() const {
    std::filesystem::remove_all(Game());
    WriteGame("dialog.tlk", TlkBuilder().Add("Old").Build());
    WriteGame("override/spells.2da", TwoDABuilder().Columns({"label"}).Row("0", {"fire"}).Row("1", {"ice"}).Build());
  }

  // A stand-in compiler in the test's folder that runs `body`.
  std::string Compiler(const std::string& body, const std::string& name = "tools/compile") const {
    // Returns the script's path for use in a command line. Tables create their compilers before
    // the loop begins, so compilers with different bodies in one table need different names.
    return testsupport::WriteShellScript(tmp.Path() / name, body).string();
  }

  // NewInstaller puts `lists` directly after its [Settings] keys, so keys written before the first
  // section header in `lists` become settings. The returned reference is to the engine the fixture
  // owns and is valid until the next Run, which replaces that engine. An empty `compiler` stands
  // for a user who has set none.
  kestrun::TKestrun& Run(const std::string& lists, const std::string& compiler,
                         std::chrono::milliseconds timeLimit = 60s) {
    kestrun::TKestrun& engine = NewInstaller(lists);
    engine.SetScriptCompiler({.CommandLine = compiler, .TimeLimit = timeLimit});
    engine.Run();
    return engine;
  }
};

TEST_F(CompileListTest, TheScriptIsCompiledWithItsTokensReplacedAndInstalledWhateverTheCommandsForm) {
  // The compiler finds the mod's other sources beside the one it compiles, as they came.
  const std::string body = std::string("test \"$(cat k_inc.nss)\" = 'int Helper() { return #StrRef1#; }' || exit 9\n") +
                           testsupport::kCopyingCompiler;
  // The first command in `body` exits with 9 if k_inc.nss is not in the working folder or was
  // changed, and the case then fails for want of an installed script. The shell's $(...) drops the
  // final newline, so the text compared with has none.
  const std::string program = Compiler(body);
  const std::string spaced = Compiler(body, "my tools/compile");
  // The expectations are the same for all three forms, so the cases carry nothing but a command.
  const struct {
    const char* name;
    std::string command;
  } cases[] = {
      {"a program alone", program},
      {"placeholders in any order", program + " -o {out} {in}"},
      {"a quoted path with a blank", "'" + spaced + "' {in} \"{out}\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetGame();
    const kestrun::TKestrun& engine =
        Run(std::string("SaveProcessedScripts=1\n") + kTokenLists + "[CompileList]\nFile0=k_storm.nss\n", c.command);

    EXPECT_EQ(tmp.Read("game/override/k_storm.ncs"), kProcessed);
    EXPECT_EQ(tmp.Read("prog/processed_scripts/k_storm.nss"), kProcessed);
    EXPECT_EQ(engine.ErrorCount() + engine.WarningCount(), 0);
    // The whole stretch up to the status line is compared, so an extra line fails the test.
    // #2dammemory# matches no token: it stays in the script and gets no line of its own.
    EXPECT_EQ(ShownUpToSummary(Install("Compiling scripts...")),
              (std::vector<std::string>{
                  Install("Compiling scripts..."),
                  Debug("Found a 2DAMEMORY1 value, substituting with value \"2\" in memory..."),
                  Debug("Saved the processed script k_storm.nss as " + Prog() + "processed_scripts/k_storm.nss"),
                  Install("Compiling script k_storm.nss..."),
                  Install("Copying file k_storm.ncs to the override folder..."),
              }));
  }
}

TEST_F(CompileListTest, FileKeepsACompiledScriptAlreadyThereAndReplaceBacksItUpAndReplacesIt) {
  WriteData("k_storm.nss", kPlainSource);
  // Serves both as the archive in the game folder and as the expected backup, which must equal it
  // byte for byte.
  const std::string players = ErfBuilder().Add("k_storm", kNcs, "player's script").Build();
  const struct {
    const char* name;
    std::string key;
    std::string destination;
    std::string installed;
    std::string line;
  } cases[] = {
      {"File, override", "File0", "", "player's script",
       Warning("A file named k_storm.ncs already exists in the override folder. Skipping file...")},
      {"Replace, override", "Replace0", "", kPlainSource,
       Install("Replacing file k_storm.ncs in the override folder...")},
      {"File, archive", "File0", "modules\\harbor.mod", "player's script",
       Warning("A file named k_storm.ncs already exists in the modules\\harbor.mod archive. Skipping file...")},
      {"Replace, archive", "Replace0", "modules\\harbor.mod", kPlainSource,
       Install("Replacing file k_storm.ncs in the modules\\harbor.mod archive...")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetGame();
    // ResetGame leaves prog/ alone, so backups from earlier cases have to be removed here.
    std::filesystem::remove_all(Prog() + "backup");
    const bool inArchive = !c.destination.empty();
    WriteGame(inArchive ? "modules/harbor.mod" : "override/k_storm.ncs",
              inArchive ? players : std::string("player's script"));
    // An empty !Destination means the override folder.
    Run("[CompileList]\n" + c.key + "=k_storm.nss\n[k_storm.nss]\n!Destination=" + c.destination + "\n",
        Compiler(testsupport::kCopyingCompiler));

    EXPECT_TRUE(WasShown(c.line));
    if (inArchive) {
      kestrun::TERFFile archive;
      archive.LoadFromFile(Game() + "modules/harbor.mod");
      ASSERT_NE(archive.Find("k_storm", kNcs), nullptr);
      EXPECT_EQ(archive.Find("k_storm", kNcs)->data, c.installed);
    } else {
      EXPECT_EQ(tmp.Read("game/override/k_storm.ncs"), c.installed);
    }
    const bool replaced = c.installed != "player's script";
    // Replacing a script inside an archive backs up the whole archive, while in override the
    // script alone is saved. A File key changes nothing, so its backup is expected to read as
    // empty.
    EXPECT_EQ(tmp.Read(inArchive ? "prog/backup/harbor.mod" : "prog/backup/k_storm.ncs"),
              replaced ? (inArchive ? players : std::string("player's script")) : std::string());
  }
}

TEST_F(CompileListTest, AScriptThatDoesNotCompileIsOneErrorLineWithTheCompilersOutputAndInstallsNothing) {
  WriteData("k_storm.nss", kPlainSource);
  const std::string prefix = "Unable to compile script k_storm.nss: ";
  // The first of `lines` is the error, and the compiler's output follows as install lines marked
  // "> ", from both stderr and stdout, with the escape character shown as "?". A command that
  // cannot be split is reported for the list as a whole, so its message names no script.
  const struct {
    const char* name;
    std::string command;
    std::chrono::milliseconds timeLimit;
    std::vector<std::string> lines;
  } cases[] = {
      {"it fails",
       Compiler("echo 'k_storm.nss(2): unknown identifier' >&2\nprintf 'second\\033[0m line\\n'\nexit 1\n",
                "tools/fails"),
       60s,
       {Error(prefix + "the script compiler ended with exit status 1, skipping..."),
        Install("> k_storm.nss(2): unknown identifier"), Install("> second?[0m line")}},
      {"it hangs",
       Compiler("echo started\nsleep 30\n", "tools/hangs"),
       2s,
       {Error(prefix + "the script compiler did not finish within 2 seconds and was stopped, skipping..."),
        Install("> started")}},
      {"it writes nothing",
       Compiler("exit 0\n", "tools/silent"),
       60s,
       {Error(prefix + "the script compiler wrote no k_storm.ncs, skipping...")}},
      {"it is not there",
       (tmp.Path() / "no/compiler").string(),
       60s,
       {Error(prefix + "the script compiler could not be started (No such file or directory), skipping...")}},
      {"its command cannot be split",
       "'unclosed",
       60s,
       {Error("Unable to compile scripts: the script compiler \"'unclosed\" cannot be used (The command line has an "
              "unclosed ' quote), skipping...")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetGame();
    const kestrun::TKestrun& engine = Run("[CompileList]\nFile0=k_storm.nss\n", c.command, c.timeLimit);

    const std::vector<std::string> shown = ShownUpToSummary(c.lines.front());
    // Compares as many lines as the case lists. The std::min keeps the range inside `shown` when
    // fewer were logged, or none because the error never appeared, so the check fails instead of
    // reading past the end.
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + std::min(shown.size(), c.lines.size())), c.lines);
    EXPECT_EQ(engine.ErrorCount(), 1);
    EXPECT_FALSE(tmp.Exists("game/override/k_storm.ncs"));
  }
}

// A mod never chooses what program runs: keys naming one are not read, and without the user's
// compiler the compiled script the mod ships is the one installed.
TEST_F(CompileListTest, WithoutTheUsersCompilerTheShippedCompiledScriptIsInstalledAndTheModsOwnCompilerNeverRuns) {
  const std::string modsCompiler = Data() + "mod_compiler.sh";
  // Leaves a file named "ran" in the test's folder if it is ever started, which the last check of
  // the loop looks for.
  testsupport::WriteShellScript(modsCompiler, "touch '" + tmp.Text() + "ran'\n" + testsupport::kCopyingCompiler);
  // Used twice in the instruction file: ahead of the first header, where it falls under
  // [Settings], and in the script's own section.
  const std::string naming = "ScriptCompiler=" + modsCompiler + "\nCompiler=" + modsCompiler + "\n";
  const struct {
    const char* name;
    std::string source;
    bool shipped;
    std::string line;
    int problems; // errors and warnings
  } cases[] = {
      {"tokens, shipped", kSource, true,
       Warning("No script compiler is set, using the compiled k_storm.ncs the mod came with: the tokens in "
               "k_storm.nss were not applied to it."),
       1},
      {"no tokens, shipped", kPlainSource, true,
       Debug("No script compiler is set, using the compiled k_storm.ncs the mod came with."), 0},
      {"not shipped", kSource, false,
       Error("Unable to install script k_storm.ncs: no script compiler is set, and the mod has no compiled "
             "k_storm.ncs, skipping..."),
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetGame();
    WriteData("k_storm.nss", c.source);
    // The data folder outlives a case, so without this the "not shipped" case would find the
    // compiled script written for the case before it.
    std::filesystem::remove(Data() + "k_storm.ncs");
    if (c.shipped) WriteData("k_storm.ncs", "shipped compiled script");
    const kestrun::TKestrun& engine = Run(naming + "[CompileList]\nFile0=k_storm.nss\n[k_storm.nss]\n" + naming, "");

    EXPECT_TRUE(WasShown(c.line));
    EXPECT_EQ(tmp.Read("game/override/k_storm.ncs"), c.shipped ? "shipped compiled script" : "");
    EXPECT_EQ(engine.ErrorCount() + engine.WarningCount(), c.problems);
    EXPECT_FALSE(tmp.Exists("ran"));
  }
}

} // namespace
