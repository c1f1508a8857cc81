#include "patcher/app/ChangeSummary.h"
#include "patcher/engine/InstallJournal.h"
#include "patcher/formats/GffDump.h"
#include "patcher/formats/UGFFHandler.h"
#include "patcher/formats/UTLKFile.h"
#include "patcher/twoda/U2DAEdit.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TreeSnapshot.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;

// Every file and folder below `root`: a file with its bytes, a folder with "<folder>".
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    // The game folder's install record is not one of the game's files.
    if (it->path().filename() == kestrun::kStateFolderName) {
      it.disable_recursion_pending();
      continue;
    }
    tree[fs::relative(it->path(), root).generic_string()] = it->is_directory() ? "<folder>" : ReadFileBytes(it->path());
  }
  return tree;
}

struct Outcome {
  int status;
  std::string output;
};

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

Outcome RunCommand(const std::string& command) {
  Outcome outcome{-1, {}};
  FILE* pipe = popen((command + " 2>&1 </dev/null").c_str(), "r");
  if (pipe == nullptr) return outcome;
  std::array<char, 4096> buffer{};
  size_t read = 0;
  while ((read = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) outcome.output.append(buffer.data(), read);
  const int status = pclose(pipe);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

std::string Dump(const fs::path& gffFile) {
  kestrun::TGFFFileHandler gff;
  gff.LoadFromFile(gffFile);
  std::ostringstream text;
  kestrun::DumpGff(gff, text);
  return text.str();
}

// The printed log lines of a run, in order.
std::vector<std::string> LogLines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(" [", 0) == 0) lines.push_back(line);
  }
  return lines;
}

// The example mod installed into a generated sample game, installed again, then removed: every
// step through the real programs, every result read back through the format handlers.
class ExampleRoundTripTest : public testsupport::TempFolderTest {
protected:
  void SetUp() override {
    fs::copy(EXAMPLE_MOD, mod, fs::copy_options::recursive);
    ASSERT_EQ(
        RunCommand(Quote(MAKE_SAMPLE) + " --game " + Quote(game.string()) + " --mod " + Quote(mod.string())).status, 0);
    ASSERT_EQ(RunCommand(Quote(MAKE_SAMPLE) + " --game " + Quote(pristine.string())).status, 0);
    // The player's own step before installing, as the mod's description asks.
    fs::copy_file(game / "override" / "townsfolk.tga", game / "override" / "townsfolk.tga.original");
  }

  // With `options` after "install"; the start line's moment fixed, so that two runs print the same log.
  Outcome Install(const std::string& options = "") const { return InstallMod(mod, options); }

  Outcome InstallMod(const fs::path& program, const std::string& options = "") const {
    return RunCommand("SOURCE_DATE_EPOCH=0 " + Quote(KESTRUN_CLI) + " install " + options + " --program-folder " +
                      Quote(program.string()) + " --game-folder " + Quote(game.string()) + " --yes --color never");
  }

  Outcome Uninstall(const fs::path& program) const {
    return RunCommand(Quote(KESTRUN_CLI) + " uninstall --program-folder " + Quote(program.string()) +
                      " --game-folder " + Quote(game.string()));
  }

  Outcome Remove() const {
    return RunCommand(Quote(UNWEAVE_CLI) + " remove --program-folder " + Quote(mod.string()) + " --game-folder " +
                      Quote(game.string()) + " --wine-prefix " + Quote((tmp.Path() / "no-wine").string()) +
                      " --answers Yes,Ok,Yes,Yes,Yes,Yes,Ok");
  }

  std::string Original(const std::string& relative) const { return ReadFileBytes(pristine / relative); }
  std::string Current(const std::string& relative) const { return ReadFileBytes(game / relative); }

  fs::path mod = tmp.Path() / "pale-tide";
  fs::path game = tmp.Path() / "velmor";
  fs::path pristine = tmp.Path() / "velmor-as-shipped";
};

TEST_F(ExampleRoundTripTest, InstallsOnceRefusesToDuplicateAndRemovesCleanly) {
  const Outcome first = Install();
  ASSERT_EQ(first.status, 0) << first.output;
  EXPECT_NE(first.output.find("Done. All changes have been applied."), std::string::npos);

  // Talk table: one string reused, two appended, the keeper's greeting replaced.
  kestrun::TTLKFileHandler dialog(game / "dialog.tlk");
  ASSERT_EQ(dialog.StringCount(), 12u);
  EXPECT_EQ(dialog.Strings().At(10)->GetText(), "Pale Tide Blade");
  EXPECT_EQ(dialog.Strings().At(9)->GetText(), "Welcome, traveller. Mind the tide, it turns without warning.");
  EXPECT_EQ(ReadFileBytes(mod / "backup" / "dialog.tlk"), Original("dialog.tlk"));

  // weapons.2da: the new row, the copied row, the cheaper dagger, the new column.
  kestrun::T2DAHandler weapons;
  weapons.LoadFromFile(game / "override" / "weapons.2da");
  ASSERT_EQ(weapons.RowCount(), 7);
  const int32_t label = weapons.ColumnIndexOf("label");
  const int32_t cost = weapons.ColumnIndexOf("cost");
  const int32_t rarity = weapons.ColumnIndexOf("rarity");
  EXPECT_EQ(weapons.GetCellValue(5, label), "PaleTide");
  EXPECT_EQ(weapons.GetCellValue(5, weapons.ColumnIndexOf("name")), "10");
  EXPECT_EQ(weapons.GetCellValue(5, cost), "151");
  EXPECT_EQ(weapons.GetCellValue(6, label), "TideSword");
  EXPECT_EQ(weapons.GetCellValue(6, cost), "150");
  EXPECT_EQ(weapons.GetCellValue(2, cost), "15");
  EXPECT_EQ(weapons.GetCellValue(0, rarity), "uncommon");
  EXPECT_EQ(weapons.GetCellValue(4, rarity), "rare");
  EXPECT_EQ(weapons.GetCellValue(3, rarity), "common");

  kestrun::T2DAHandler skills;
  skills.LoadFromFile(game / "override" / "skills.2da");
  EXPECT_EQ(skills.GetCellValue(1, skills.ColumnIndexOf("keyability")), "WIS");

  // The item carries the new string's number and the new row's index; the script the other string's.
  const std::string item = Dump(game / "override" / "pale_tide_blade.uti");
  EXPECT_NE(item.find("LocalizedName(strref)\tCExoLocString\t10\n"), std::string::npos) << item;
  EXPECT_NE(item.find("BaseItem\tINT\t5\n"), std::string::npos) << item;
  EXPECT_EQ(Current("override/pale_tide_reward.ncs").substr(13, 4), std::string("\0\0\0\x0B", 4));
  EXPECT_EQ(Current("override/pale_tide_icon.tga"), ReadFileBytes(mod / "kestrundata" / "pale_tide_icon.tga"));
  EXPECT_EQ(Current("override/townsfolk.tga"), ReadFileBytes(mod / "kestrundata" / "townsfolk.tga"));
  EXPECT_TRUE(fs::exists(game / "readme_pale_tide.txt"));
  EXPECT_EQ(ReadFileBytes(mod / "backup" / "weapons.2da"), Original("override/weapons.2da"));

  // The harbor's module archive: the shrine put in, the keeper patched inside, the player's archive
  // backed up.
  const Outcome archive = RunCommand(Quote(KESTRUN_CLI) + " dump " + Quote((game / "modules/harbor.mod").string()));
  EXPECT_NE(archive.output.find("tide_shrine"), std::string::npos) << archive.output;
  const Outcome keeper =
      RunCommand(Quote(KESTRUN_CLI) + " dump " + Quote((game / "modules/harbor.mod").string() + ":tide_keeper.utc"));
  EXPECT_NE(keeper.output.find("Tag\tCExoString\ttide_keeper_armed\n"), std::string::npos) << keeper.output;
  EXPECT_NE(keeper.output.find("ItemList\\0\\InventoryRes\tCResRef\tpale_tide_blade\n"), std::string::npos)
      << keeper.output;
  EXPECT_NE(keeper.output.find("ItemList\\1\\InventoryRes\tCResRef\tw_dagger\nItemList\\1\\Repos_PosX\tWORD\t1\n"),
            std::string::npos)
      << "the item added by AddField\n"
      << keeper.output;
  const Outcome sounds =
      RunCommand(Quote(KESTRUN_CLI) + " dump " + Quote((game / "modules/harbor.mod").string() + ":tide_keeper.ssf"));
  EXPECT_NE(sounds.output.find("6\tSelected 1\t9\n7\tSelected 2\t11\n"), std::string::npos) << sounds.output;
  EXPECT_EQ(ReadFileBytes(mod / "backup" / "harbor.mod"), Original("modules/harbor.mod"));

  // A second install is recognised before anything changes; --reinstall takes the first out and
  // installs again, which gives the same bytes and keeps the player's backups.
  const std::map<std::string, std::string> installed = Tree(game);
  const Outcome second = Install();
  EXPECT_EQ(second.status, 7) << second.output;
  EXPECT_NE(second.output.find("already installed"), std::string::npos) << second.output;
  EXPECT_EQ(Tree(game), installed);
  const Outcome reinstall = Install("--reinstall");
  EXPECT_EQ(reinstall.status, 0) << reinstall.output;
  EXPECT_EQ(Tree(game), installed);
  EXPECT_EQ(ReadFileBytes(mod / "backup" / "weapons.2da"), Original("override/weapons.2da"));
  EXPECT_EQ(ReadFileBytes(mod / "backup" / "harbor.mod"), Original("modules/harbor.mod"));

  // Removal: every file the uninstall data covers is back to what the player had.
  const Outcome removal = Remove();
  ASSERT_EQ(removal.status, 0) << removal.output;
  for (const char* relative : {"override/weapons.2da", "override/skills.2da", "override/townsfolk.tga"}) {
    EXPECT_EQ(Current(relative), Original(relative)) << relative;
  }
  for (const char* gone : {"override/pale_tide_blade.uti", "override/pale_tide_reward.ncs",
                           "override/pale_tide_icon.tga", "override/townsfolk.tga.original", "readme_pale_tide.txt"}) {
    EXPECT_FALSE(fs::exists(game / gone)) << gone;
  }
  const std::string report = ReadFileBytes(mod / "uninstall" / "removal_results.rtf");
  for (const char* step :
       {"Override\\\\pale_tide_blade.uti", "Override\\\\pale_tide_reward.ncs", "readme_pale_tide.txt",
        "QDeleteFile: \\cf3 Delete Successful", "QRestoreFile: \\cf3 Renamed", "original install backup.weapons.2da",
        "original install backup.skills.2da", "All files in file list successfully removed.", "0 errors.",
        "0 files not found."}) {
    EXPECT_NE(report.find(step), std::string::npos) << step;
  }
}

TEST_F(ExampleRoundTripTest, UninstallPutsBackEveryByteOfTheGame) {
  const std::map<std::string, std::string> before = Tree(game);
  const Outcome install = Install();
  ASSERT_EQ(install.status, 0) << install.output;
  const Outcome status = RunCommand(Quote(KESTRUN_CLI) + " status --program-folder " + Quote(mod.string()) +
                                    " --game-folder " + Quote(game.string()));
  EXPECT_NE(status.output.find("as installed   modules/harbor.mod"), std::string::npos) << status.output;

  const Outcome uninstall = Uninstall(mod);
  EXPECT_EQ(uninstall.status, 0) << uninstall.output;
  EXPECT_NE(uninstall.output.find("Deleted readme_pale_tide.txt, which the mod had added."), std::string::npos)
      << uninstall.output;
  EXPECT_EQ(Tree(game), before);
  // Nothing is left to take out, and the mod installs again as the first time.
  EXPECT_EQ(Uninstall(mod).status, 0);
  EXPECT_EQ(Install().status, 0);
}

// A second mod that changes a table the example changed and adds a resource to the same archive.
void WriteSecondMod(const fs::path& program) {
  fs::create_directories(program / "kestrundata");
  testsupport::WriteFileBytes(program / "kestrundata" / "info.rtf", "{\\rtf1 The second mod.}");
  testsupport::WriteFileBytes(program / "kestrundata" / "harbor_bell.utp", "the second mod's bell");
  testsupport::WriteFileBytes(program / "kestrundata" / "changes.ini",
                              "[Settings]\nFileExists=1\nInstallerMode=1\nConfirmMessage=N/A\nLogLevel=3\n"
                              "[InstallList]\ninstall_bell=modules\\harbor.mod\n"
                              "[install_bell]\nFile0=harbor_bell.utp\n"
                              "[2DAList]\nTable0=weapons.2da\n"
                              "[weapons.2da]\nChangeRow0=dearer_dagger\n"
                              "[dearer_dagger]\nRowIndex=2\ncost=99\n");
}

TEST_F(ExampleRoundTripTest, TwoModsComeOutInEitherOrderWithoutLosingTheOthersChanges) {
  const fs::path second = tmp.Path() / "second-mod";
  WriteSecondMod(second);
  ASSERT_EQ(Install().status, 0);
  const std::map<std::string, std::string> afterFirst = Tree(game);
  const Outcome both = InstallMod(second);
  ASSERT_EQ(both.status, 0) << both.output;
  const std::map<std::string, std::string> afterBoth = Tree(game);

  // The last mod out first: the game is as after the first mod.
  const Outcome outSecond = Uninstall(second);
  EXPECT_EQ(outSecond.status, 0) << outSecond.output;
  EXPECT_EQ(Tree(game), afterFirst);

  // The first mod out while the second is in: the table the second changed since is a conflict and
  // stays; everything else of the first mod goes, the second mod's resource in the archive stays.
  ASSERT_EQ(InstallMod(second).status, 0);
  ASSERT_EQ(Tree(game), afterBoth);
  const Outcome outFirst = Uninstall(mod);
  EXPECT_EQ(outFirst.status, 2) << outFirst.output;
  EXPECT_NE(outFirst.output.find("Left override" + std::string(1, fs::path::preferred_separator) +
                                 "weapons.2da as it is: it has changed since the mod was installed."),
            std::string::npos)
      << outFirst.output;
  EXPECT_EQ(Current("override/weapons.2da"), afterBoth.at("override/weapons.2da"));
  EXPECT_EQ(Current("dialog.tlk"), Original("dialog.tlk"));
  EXPECT_FALSE(fs::exists(game / "readme_pale_tide.txt"));
  const Outcome archive = RunCommand(Quote(KESTRUN_CLI) + " dump " + Quote((game / "modules/harbor.mod").string()));
  EXPECT_EQ(archive.output.find("tide_shrine"), std::string::npos) << archive.output;
  EXPECT_NE(archive.output.find("harbor_bell"), std::string::npos) << archive.output;
  const Outcome keeper =
      RunCommand(Quote(KESTRUN_CLI) + " dump " + Quote((game / "modules/harbor.mod").string() + ":tide_keeper.utc"));
  EXPECT_EQ(keeper.output.find("tide_keeper_armed"), std::string::npos) << keeper.output;
}

// A dry run of the example leaves the game and the mod's folder as they were, prints the log the
// install then prints, and lists exactly the changes the install then makes, as the same comparison
// of the game folder before and after the install finds them.
TEST_F(ExampleRoundTripTest, ADryRunChangesNothingAndForetellsTheInstall) {
  const std::map<std::string, std::string> gameBefore = testsupport::TreeSnapshot(game);
  const std::map<std::string, std::string> modBefore = testsupport::TreeSnapshot(mod);
  const Outcome dryRun = Install("--dry-run ");
  ASSERT_EQ(dryRun.status, 0) << dryRun.output;
  EXPECT_EQ(testsupport::TreeSnapshot(game), gameBefore);
  EXPECT_EQ(testsupport::TreeSnapshot(mod), modBefore);
  const std::string heading = "Dry run, nothing has been changed. A run would change:\n";
  const size_t summary = dryRun.output.find(heading);
  ASSERT_NE(summary, std::string::npos) << dryRun.output;

  const fs::path before = tmp.Path() / "velmor-before-install";
  fs::copy(game, before, fs::copy_options::recursive);
  const Outcome install = Install();
  ASSERT_EQ(install.status, 0) << install.output;
  EXPECT_EQ(LogLines(dryRun.output), LogLines(install.output));
  std::vector<fs::path> paths = kestrun::EntriesBelow(before);
  for (const fs::path& path : kestrun::EntriesBelow(game)) paths.push_back(path);
  std::ostringstream made;
  kestrun::PrintChangeSummary(kestrun::DescribeTreeChanges(before, game, paths, game, mod / "kestrundata"), made);
  EXPECT_EQ(dryRun.output.substr(summary + heading.size()), made.str());
}

// Reads a JSON-lines log with an independent parser: every line must be one JSON object with a "level"
// and a "message"; prints the last line's counts and exit status, then the number of error and warning
// lines.
constexpr const char* kJsonLogReader = R"(
import json, sys
records = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
assert all(isinstance(r, dict) and isinstance(r["level"], str) and isinstance(r["message"], str) for r in records)
summary = records[-1]
assert summary["level"] == "summary" and all(r["level"] != "summary" for r in records[:-1])
levels = [r["level"] for r in records]
print(summary["errors"], summary["warnings"], summary["exitStatus"], levels.count("error"), levels.count("warning"))
)";

// The counts a human log shows: its error and warning lines (the example logs at LogLevel 4, so every
// line counted is shown).
std::string HumanCounts(const Outcome& run) {
  std::istringstream lines(run.output);
  int errors = 0;
  int warnings = 0;
  for (std::string line; std::getline(lines, line);) {
    errors += line.rfind(" [Error] \t", 0) == 0 ? 1 : 0;
    warnings += line.rfind(" [Warning] \t", 0) == 0 ? 1 : 0;
  }
  return std::to_string(errors) + " " + std::to_string(warnings) + " " + std::to_string(run.status) + " " +
         std::to_string(errors) + " " + std::to_string(warnings) + "\n";
}

TEST_F(ExampleRoundTripTest, TheExampleChecksCleanAndItsJsonLogCountsAsItsHumanLog) {
  const Outcome check = RunCommand(Quote(KESTRUN_CLI) + " check --program-folder " + Quote(mod.string()));
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_EQ(check.output, "Checked changes.ini: no problems found.\n");

  // The second install of the same game, as by a program without the install journal (which would stop
  // it before it began), finds the new column there already: a log with an error line.
  const fs::path otherGame = tmp.Path() / "velmor-json";
  const auto forgetInstalls = [this, &otherGame] {
    fs::remove_all(kestrun::StateFolder(game));
    fs::remove_all(kestrun::StateFolder(otherGame));
  };
  fs::copy(game, otherGame, fs::copy_options::recursive);
  Install();
  forgetInstalls();
  const Outcome human = Install();
  ASSERT_EQ(human.status, 2) << human.output;
  const std::string json = (tmp.Path() / "log.json").string();
  const std::string jsonInstall = "(" + Quote(KESTRUN_CLI) + " install --program-folder " + Quote(mod.string()) +
                                  " --game-folder " + Quote(otherGame.string()) + " --yes --log-format json > " +
                                  Quote(json) + ")";
  forgetInstalls();
  RunCommand(jsonInstall);
  forgetInstalls();
  ASSERT_EQ(RunCommand(jsonInstall).status, 2);
  const Outcome counts = RunCommand("python3 -c " + Quote(kJsonLogReader) + " " + Quote(json));
  EXPECT_EQ(counts.status, 0) << counts.output;
  EXPECT_EQ(counts.output, HumanCounts(human));
}

#if defined(KESTRUN_WINDOW) && defined(UNWEAVE_WINDOW)
TEST(WindowPrograms, PrintTheirHelpWithoutOpeningAWindow) {
  for (const char* program : {KESTRUN_WINDOW, UNWEAVE_WINDOW}) {
    SCOPED_TRACE(program);
    // No display of any kind: a window would end the program with an error.
    const Outcome help =
        RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + Quote(program) + " --help");
    EXPECT_EQ(help.status, 0) << help.output;
    EXPECT_NE(help.output.find("Usage: "), std::string::npos) << help.output;
    EXPECT_NE(help.output.find("--version"), std::string::npos) << help.output;
  }
}
#endif

} // namespace
