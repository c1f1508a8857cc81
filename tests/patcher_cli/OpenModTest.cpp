// The forms a player has a mod in: its folder as published, its data folder, its instruction file and
// its archives, each opened by kestrun-cli without --program-folder or --data-folder.

#include "tests/patcher_cli/InstallCommandTest.h"
#include "tests/support/ArchiveBuilder.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TreeSnapshot.h"

#include <functional>
#include <memory>

#include <sys/wait.h>
#include <unistd.h>

namespace installtest {
namespace {

using testsupport::ArchiveEntry;

// Gives each test a private temporary folder and a private user data folder, both below the test's
// own folder, so that whatever a run of the program leaves behind can be found and checked.
class OpenModTest : public InstallCommandTest {
protected:
  void SetUp() override {
    tmp.MakeFolder("scratch");
    // The program started by the test inherits both variables. They are held in members because
    // they have to stay set after SetUp returns, for the whole test body.
    scratch_ = std::make_unique<testsupport::ScopedEnvironment>("TMPDIR", (tmp.Path() / "scratch").c_str());
    data_ = std::make_unique<testsupport::ScopedEnvironment>("XDG_DATA_HOME", (tmp.Path() / "xdg").c_str());
  }

  // The mod's data folder's files, by name inside it.
  static std::vector<std::pair<std::string, std::string>> ModFiles() {
    return {{"changes.ini", InstallerMod()},
            {"info.rtf", "{\\rtf1 A small mod.}"},
            {"append.tlk", TlkBuilder().Add("Brand new line").Add("Old line").Build()}};
  }
  // The data folder's name is up to the caller, so tests can use names other than "kestrundata"
  // and make the program recognise the folder by the instruction file in it.
  void WriteMod(const std::string& dataFolder) const {
    for (const auto& [name, bytes] : ModFiles()) tmp.Write(dataFolder + "/" + name, bytes);
  }
  // The readme sits at the top of the archive, outside the data folder, so the program has to look
  // past a file that is not part of the mod's data.
  static std::vector<ArchiveEntry> ModEntries(const std::string& dataFolder) {
    std::vector<ArchiveEntry> entries = {{.Name = "Readme.txt", .Bytes = "Install me."}};
    for (const auto& [name, bytes] : ModFiles()) entries.push_back({.Name = dataFolder + "/" + name, .Bytes = bytes});
    return entries;
  }
  // Returns the full path for the command line, while tmp.Write takes the path relative to the
  // test's folder.
  std::string NewGame(const std::string& name) const {
    tmp.Write(name + "/dialog.tlk", OriginalTable());
    return tmp.Text() + name;
  }
  // Every path below `root`, without what is stored there.
  static std::vector<std::string> PathsBelow(const fs::path& root) {
    std::vector<std::string> paths;
    for (const auto& [path, state] : testsupport::TreeSnapshot(root)) paths.push_back(path);
    return paths;
  }
  // Relies on SetUp having made the folder: fs::is_empty throws when the path does not exist.
  bool ScratchEmpty() const { return fs::is_empty(tmp.Path() / "scratch"); }

private:
  std::unique_ptr<testsupport::ScopedEnvironment> scratch_;
  std::unique_ptr<testsupport::ScopedEnvironment> data_;
};

// A first install through --program-folder gives the reference talk table. Each other form then
// installs into a new game of its own and must produce the same bytes.
TEST_F(OpenModTest, EveryFormOfTheModInstallsTheSameBytes) {
  MakeMod(InstallerMod());
  ASSERT_EQ(Cli({"install", "--program-folder", Prog(), "--game-folder", Game(), "--yes"}).status, 0);
  const std::string installed = tmp.Read("game/dialog.tlk");
  // Without this check, an install that changed nothing would let all the comparisons below pass.
  ASSERT_NE(installed, OriginalTable());

  WriteMod("published/My Mod/Odd Data Name");
  tmp.Write("published/My Mod/Readme.txt", "Install me.");
  // The data folder lies exactly three levels below "nested", the deepest the search goes.
  WriteMod("nested/Downloads/My Mod v2/data");
  // The zip and the rar wrap the data folder in a mod folder, while the 7z has it at the top, so
  // both layouts are covered.
  tmp.Write("mod.zip", testsupport::ZipOf(ModEntries("My Mod/Mod Data")));
  tmp.Write("mod.7z", testsupport::SevenZipOf(ModEntries("Mod Data")));
  tmp.Write("mod.rar", testsupport::RarOf(ModEntries("My Mod/Mod Data")));
  const struct {
    const char* name;
    std::vector<std::string> arguments; // before --game-folder
    // For a mod in a folder this is the folder that holds the data folder, even when the data
    // folder or its changes.ini was passed. An archive is unpacked only for the run, so its log
    // goes below XDG_DATA_HOME, in a folder called "mod" like the archive.
    std::string logFolder;              // where the backups and the log go, below the test's folder
  } cases[] = {
      {.name = "the mod folder as published",
       .arguments = {tmp.Text() + "published/My Mod"},
       .logFolder = "published/My Mod"},
      {.name = "a mod folder three levels up",
       .arguments = {tmp.Text() + "nested"},
       .logFolder = "nested/Downloads/My Mod v2"},
      {.name = "the data folder",
       .arguments = {tmp.Text() + "published/My Mod/Odd Data Name"},
       .logFolder = "published/My Mod"},
      {.name = "the instruction file",
       .arguments = {tmp.Text() + "published/My Mod/Odd Data Name/changes.ini"},
       .logFolder = "published/My Mod"},
      {.name = "--program-folder naming the published folder",
       .arguments = {"--program-folder", tmp.Text() + "published/My Mod"},
       .logFolder = "published/My Mod"},
      {.name = "a zip", .arguments = {tmp.Text() + "mod.zip"}, .logFolder = "xdg/kestrun/mods/mod"},
      {.name = "a 7z", .arguments = {tmp.Text() + "mod.7z"}, .logFolder = "xdg/kestrun/mods/mod"},
      {.name = "a rar", .arguments = {tmp.Text() + "mod.rar"}, .logFolder = "xdg/kestrun/mods/mod"},
  };
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Four cases log to this folder and the three archives share one below xdg. A log left by an
    // earlier case would satisfy the check that this run wrote one.
    fs::remove_all(tmp.Path() / "published/My Mod/installlog.rtf");
    fs::remove_all(tmp.Path() / "xdg");
    std::vector<std::string> args = {"install"};
    args.insert(args.end(), c.arguments.begin(), c.arguments.end());
    // Gives game1, game2 and so on, since a game that an earlier case installed into would no
    // longer hold the original table.
    const std::string game = NewGame("game" + std::to_string(++run));
    args.insert(args.end(), {"--game-folder", game, "--yes"});
    const CliRun result = Cli(args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(testsupport::ReadFileBytes(game + "/dialog.tlk"), installed);
    EXPECT_TRUE(tmp.Exists(c.logFolder + "/installlog.rtf"));
    EXPECT_TRUE(ScratchEmpty());
  }
}

TEST_F(OpenModTest, WhatAKilledRunUnpackedGoesWithTheNextArchive) {
  // The child ends at once and is waited for, which leaves a process number that no longer belongs
  // to a running process. _exit keeps the child from running the test program's own exit handlers.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);
  // The folder name carries the number of the process that unpacked it: for 4711 it is
  // kestrun-archive-4711-a1B2c3. The next run must remove the folder because that process is gone,
  // so this pattern has to stay in step with the program's.
  const std::string abandoned = "scratch/kestrun-archive-" + std::to_string(child) + "-a1B2c3";
  tmp.Write(abandoned + "/Data/changes.ini", InstallerMod());
  tmp.Write("mod.zip", testsupport::ZipOf(ModEntries("Data")));
  const CliRun result = Cli({"check", tmp.Text() + "mod.zip"});
  EXPECT_LE(result.status, 1) << result.err; // checked, warnings at most
  EXPECT_FALSE(tmp.Exists(abandoned));
  EXPECT_TRUE(ScratchEmpty());
}

// Each of the four commands has to refuse to choose between two data folders, both for a plain
// folder and for an archive, and has to name the candidates.
TEST_F(OpenModTest, SeveralDataFoldersAreListedForThePlayerToNameOne) {
  WriteMod("two/First");
  WriteMod("two/extra/Second");
  tmp.Write("two.zip", testsupport::ZipOf([] {
              std::vector<ArchiveEntry> entries = ModEntries("First");
              for (ArchiveEntry& entry : ModEntries("Second")) {
                // Both entry lists start with the same readme, so the second one is left out to
                // keep the names in the archive unique.
                if (entry.Name != "Readme.txt") entries.push_back(entry);
              }
              return entries;
            }()));
  const std::string game = NewGame("game");
  const auto before = testsupport::TreeSnapshot(tmp.Path() / "game");
  for (const std::string command : {"install", "check", "status", "uninstall"}) {
    for (const std::string mod : {"two", "two.zip"}) {
      SCOPED_TRACE(command + " " + mod);
      std::vector<std::string> args = {command, tmp.Text() + mod};
      if (command != "check") args.insert(args.end(), {"--game-folder", game});
      const CliRun result = Cli(args);
      EXPECT_EQ(result.status, 64);
      // For a folder the full path is expected, for an archive only how it ends. The line break
      // searched for after it proves that the data folder itself is listed, not a file inside it.
      const std::string first = mod == "two" ? tmp.Text() + "two/First" : "/First";
      EXPECT_NE(result.err.find("Several folders in " + tmp.Text() + mod), std::string::npos) << result.err;
      EXPECT_NE(result.err.find(first + "\n"), std::string::npos) << result.err;
      EXPECT_NE(result.err.find("Second\n"), std::string::npos) << result.err;
      EXPECT_NE(result.err.find("`kestrun-cli " + command + " "), std::string::npos) << result.err;
      EXPECT_TRUE(ScratchEmpty());
    }
  }
  // Compared once after all eight runs: none of them may touch the game or create the user data
  // folder, not even install and uninstall.
  EXPECT_EQ(testsupport::TreeSnapshot(tmp.Path() / "game"), before);
  EXPECT_FALSE(tmp.Exists("xdg"));
}

TEST_F(OpenModTest, AFolderWithoutAModSaysWhatWasTriedAndWhatToPass) {
  tmp.Write("empty/readme.txt", "no mod here");
  const CliRun result = Cli({"install", tmp.Text() + "empty", "--game-folder", NewGame("game"), "--yes"});
  EXPECT_EQ(result.status, 64);
  // The whole error output is compared, so nothing else may be printed there, and a change to the
  // message has to be made here too.
  EXPECT_EQ(result.err, "No mod found in " + tmp.Text() +
                            "empty: it holds no \"kestrundata\" folder, no instruction file (changes.ini or "
                            "namespaces.ini), and no folder up to 3 levels down holds one. Pass the mod: `kestrun-cli "
                            "install MOD`, where MOD is the mod's folder, its data folder, its instruction file or its "
                            ".zip, .7z or .rar archive.\n");
  EXPECT_EQ(tmp.Read("game/dialog.tlk"), OriginalTable());
}

TEST_F(OpenModTest, HostileArchivesAreRefusedWithNothingWrittenAnywhere) {
  // A zip keeps its directory of entries at the end, so the first third alone cannot be read as an
  // archive.
  std::string damaged = testsupport::ZipOf(ModEntries("Data"));
  damaged.resize(damaged.size() / 3); // a download cut short
  // ARC-2 stands for a name that leads out of the unpacking folder, ARC-3 for a link and ARC-1 for
  // an archive that cannot be read. In the link case, following "Data" would make the second entry
  // overwrite the game's dialog.tlk.
  const struct {
    const char* name;
    std::string bytes;
    std::string code;
  } cases[] = {
      {.name = "a parent step",
       .bytes = testsupport::ZipOf({{.Name = "Data/../../escaped.ini", .Bytes = "x"}}),
       .code = "ARC-2"},
      {.name = "an absolute path",
       .bytes = testsupport::SevenZipOf({{.Name = tmp.Text() + "escaped.ini", .Bytes = "x"}}),
       .code = "ARC-2"},
      {.name = "a link",
       .bytes =
           testsupport::ZipOf({{.Name = "Data", .Type = ArchiveEntry::Kind::Symlink, .LinkTarget = tmp.Text() + "game"},
                               {.Name = "Data/dialog.tlk", .Bytes = "overwritten"}}),
       .code = "ARC-3"},
      {.name = "a damaged archive", .bytes = damaged, .code = "ARC-1"},
  };
  const std::string game = NewGame("game");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The absolute-path case holds 7z bytes under this .zip name, so to reach ARC-2 the program
    // has to recognise the format by content and not by extension.
    tmp.Write("hostile.zip", c.bytes);
    const auto before = PathsBelow(tmp.Path());
    const auto gameBefore = testsupport::TreeSnapshot(game);
    const CliRun result = Cli({"install", tmp.Text() + "hostile.zip", "--game-folder", game, "--yes"});
    EXPECT_EQ(result.status, 4);
    // rfind with position 0 can only match at the very start, so this checks that the message
    // begins with the archive's path.
    EXPECT_EQ(result.err.rfind(tmp.Text() + "hostile.zip: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find("(" + c.code + ")"), std::string::npos) << result.err;
    // Cli leaves these two files in the test's folder. They have to go before the paths are
    // compared, and also so that the next case's list does not contain them.
    fs::remove(tmp.Path() / "stdout.txt");
    fs::remove(tmp.Path() / "stderr.txt");
    // The test's folder and the scratch folder are written to by the run of the program itself.
    EXPECT_EQ(PathsBelow(tmp.Path()), before);
    EXPECT_TRUE(testsupport::TreeSnapshot(game) == gameBefore);
    EXPECT_TRUE(ScratchEmpty());
    EXPECT_FALSE(tmp.Exists("escaped.ini"));
  }
}

} // namespace
} // namespace installtest
