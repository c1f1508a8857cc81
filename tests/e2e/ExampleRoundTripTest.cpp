#include "patcher/formats/GffDump.h"
#include "patcher/formats/UGFFHandler.h"
#include "patcher/formats/UTLKFile.h"
#include "patcher/twoda/U2DAEdit.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;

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

  Outcome Install() const {
    return RunCommand(Quote(KESTRUN_CLI) + " install --program-folder " + Quote(mod.string()) + " --game-folder " +
                      Quote(game.string()) + " --yes --color never");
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

  // A second install adds nothing twice: the exclusive rows are found, the strings reused. Only
  // the new column cannot be added again, which the log says; the keeper's added item, a list
  // element with no label to be found by, is added again.
  const Outcome second = Install();
  EXPECT_EQ(second.status, 2) << second.output;
  EXPECT_NE(second.output.find("A column with the label \"rarity\" already exists in weapons.2da"), std::string::npos);
  const Outcome keeperAgain =
      RunCommand(Quote(KESTRUN_CLI) + " dump " + Quote((game / "modules/harbor.mod").string() + ":tide_keeper.utc"));
  EXPECT_NE(keeperAgain.output.find("ItemList\\2\\InventoryRes\tCResRef\tw_dagger\n"), std::string::npos)
      << keeperAgain.output;
  EXPECT_EQ(kestrun::TTLKFileHandler(game / "dialog.tlk").StringCount(), 12u);
  kestrun::T2DAHandler again;
  again.LoadFromFile(game / "override" / "weapons.2da");
  EXPECT_EQ(again.RowCount(), 7);
  EXPECT_NE(Dump(game / "override" / "pale_tide_blade.uti").find("BaseItem\tINT\t5\n"), std::string::npos);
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

  // The second install of the same game finds the new column there already: a log with an error line.
  const fs::path otherGame = tmp.Path() / "velmor-json";
  fs::copy(game, otherGame, fs::copy_options::recursive);
  Install();
  const Outcome human = Install();
  ASSERT_EQ(human.status, 2) << human.output;
  const std::string json = (tmp.Path() / "log.json").string();
  const std::string jsonInstall = "(" + Quote(KESTRUN_CLI) + " install --program-folder " + Quote(mod.string()) +
                                  " --game-folder " + Quote(otherGame.string()) + " --yes --log-format json > " +
                                  Quote(json) + ")";
  RunCommand(jsonInstall);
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
