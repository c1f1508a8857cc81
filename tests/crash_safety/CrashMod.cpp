/*
 * Generates the folders an install test starts from. BuildMod derives its tables, strings,
 * creatures and scripts from loop indexes, so the same sizes ask for the same content each time.
 * It writes player and mod files while collecting the instruction file in text streams, which it
 * saves near the end. The count of 2DAMEMORY slots used by the tables carries on into the GFF and
 * script sections, so the tables come first. BuildExample instead copies a ready mod and has a
 * child process make its game.
 */
#include "tests/crash_safety/CrashMod.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/ErfBuilder.h"
#include "tests/support/GffBuilder.h"
#include "tests/support/TlkBuilder.h"
#include "tests/support/TwoDABuilder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace crashtest {

namespace fs = std::filesystem;
using testsupport::ChildEnd;
using testsupport::GffBuilder;
using testsupport::TlkBuilder;
using testsupport::TwoDABuilder;

namespace {

constexpr int kColumns = 8;

std::string Name(const std::string& stem, int i, const std::string& extension) {
  return stem + std::to_string(i) + "." + extension;
}

// Cells depend on the row and on `seed`, so tables differ from one another: row 7 of table 2 gets
// name row_2_7, value 23 and strref 7.
std::string Table(const ModSize& size, int seed) {
  std::vector<std::string> columns = {"name", "value", "strref"};
  for (int c = static_cast<int>(columns.size()); c < kColumns; ++c) columns.push_back("col" + std::to_string(c));
  TwoDABuilder table;
  table.Columns(columns);
  for (int r = 0; r < size.tableRows; ++r) {
    std::vector<std::string> cells = {"row_" + std::to_string(seed) + "_" + std::to_string(r),
                                      std::to_string(r * 3 + seed), std::to_string(r % 977)};
    for (int c = 3; c < kColumns; ++c) cells.push_back(r % 5 == 0 ? "****" : "v" + std::to_string((r * c) % 613));
    table.Row(std::to_string(r), cells);
  }
  return table.Build();
}

std::string Creature(int i) {
  GffBuilder gff("UTC ");
  gff.Root().Int("Hp", i).LocString("Name", 0xFFFFFFFF).ExoString("Tag", "creature_" + std::to_string(i));
  testsupport::GffList& items = gff.Root().List("Items");
  for (int k = 0; k < 12; ++k) items.Add().ResRef("Ref", "item_" + std::to_string(k)).Word("Slot", 1);
  return gff.Bytes();
}

// The index follows the 8-byte header and one repeated byte pads the rest. `size` must not be
// negative, since the cast would turn it into a huge length.
std::string Script(int i, int size) {
  std::string bytes = "NCS V1.0" + std::to_string(i);
  bytes.resize(static_cast<size_t>(size), '\x42');
  return bytes;
}

} // namespace

// appendStrings, tableRows and addRowsPerTable must be at least 1, because they, or the slot count
// that grows from them, serve as divisors below.
void BuildMod(const testsupport::TempFolder& folder, const std::string& root, const ModSize& size) {
  const std::string data = root + "/prog/kestrundata/";
  const std::string game = root + "/game/";
  std::ostringstream ini;
  ini << "[Settings]\nFileExists=1\nInstallerMode=1\nConfirmMessage=N/A\nLogLevel=3\n";

  TlkBuilder dialog;
  for (int i = 0; i < size.gameStrings; ++i) dialog.Add("Game line " + std::to_string(i));
  folder.Write(game + "dialog.tlk", dialog.Build());
  TlkBuilder append;
  ini << "[TLKList]\n";
  for (int i = 0; i < size.appendStrings; ++i) {
    append.Add("Mod line " + std::to_string(i));
    ini << "StrRef" << i << "=" << i << "\n";
  }
  folder.Write(data + "append.tlk", append.Build());

  // The player's tables in override, and one more that only the mod has.
  std::ostringstream modifiers;
  // Entries of a list section go to `ini` and the sections they name go to `modifiers`, since a
  // section header in between would cut the list short.
  ini << "[2DAList]\n";
  int slot = 0;
  for (int t = 0; t <= size.playerTables; ++t) {
    const std::string name = Name("table", t, "2da");
    folder.Write((t < size.playerTables ? game + "override/" : data) + name, Table(size, t));
    ini << "t" << t << "=" << name << "\n";
    modifiers << "[" << name << "]\n";
    for (int m = 0; m < size.addRowsPerTable; ++m) {
      const std::string id = std::to_string(t) + "_" + std::to_string(m);
      modifiers << "AddRow" << m << "=add_" << id << "\nChangeRow" << m << "=change_" << id << "\n";
      if (m % 2 == 0) modifiers << "CopyRow" << m << "=copy_" << id << "\n";
    }
    // A second pass, because the table's own section must name all its modifiers before the first
    // modifier section opens.
    for (int m = 0; m < size.addRowsPerTable; ++m) {
      const std::string id = std::to_string(t) + "_" + std::to_string(m);
      const int strRef = (t * size.addRowsPerTable + m) % size.appendStrings;
      // Slots count from 1 across all tables, so the default sizes use 4 * 6 = 24. The generated
      // rows have names beginning with row_, so none starts out with an added_ name.
      modifiers << "[add_" << id << "]\nExclusiveColumn=name\nname=added_" << id
                << "\nRowLabel=high()\nvalue=high()\nstrref=StrRef" << strRef << "\n2DAMEMORY" << ++slot
                << "=RowIndex\n";
      modifiers << "[change_" << id << "]\nRowIndex=" << (m * 37) % size.tableRows << "\nstrref=StrRef" << strRef
                << "\ncol3=changed\n";
      if (m % 2 == 0) {
        modifiers << "[copy_" << id << "]\nRowIndex=" << (m * 53) % size.tableRows
                  << "\nExclusiveColumn=name\nNewRowLabel=high()\nname=copied_" << id << "\nvalue=inc(7)\n";
      }
    }
  }

  ini << "[GFFList]\n";
  for (int g = 0; g < 2 * size.playerGffFiles; ++g) {
    const std::string name = Name("creature", g, "utc");
    folder.Write((g < size.playerGffFiles ? game + "override/" : data) + name, Creature(g));
    ini << "g" << g << "=" << name << "\n";
    // `slot` now holds the number of slots used, so 1 + g % slot stays within them: creature 9
    // reads 2DAMEMORY10 and StrRef63.
    modifiers << "[" << name << "]\nHp=2DAMEMORY" << 1 + g % slot << "\nName(strref)=StrRef"
              << (g * 7) % size.appendStrings << "\nTag=mod_creature_" << g << "\n";
  }
  // The list names a label here, and !Filename and !Destination in its section point into the
  // archive. No copy goes to the data folder, so the archive built below must hold each mcreature.
  for (int k = 0; k < size.moduleCreatures; ++k) {
    const std::string label = "in_module" + std::to_string(k);
    ini << "m" << k << "=" << label << "\n";
    modifiers << "[" << label << "]\n!Destination=modules\\x.mod\n!Filename=" << Name("mcreature", k, "utc")
              << "\nHp=" << 500 + k << "\nTag=mod_module_" << k << "\n";
  }

  ini << "[HACKList]\n";
  // Six scripts give indexes 0 to 7, of which 6 and 7 replace files in override. Below 3 scripts
  // the integer division leaves no replacements.
  for (int s = 0; s < size.scripts + size.scripts / 3; ++s) {
    const bool replacesPlayers = s >= size.scripts;
    const std::string name = Name(replacesPlayers ? "replaced" : "script", s, "ncs");
    folder.Write(data + name, Script(s, 2048));
    if (replacesPlayers) folder.Write(game + "override/" + name, Script(-s, 1024));
    ini << "h" << s << "=" << name << "\n";
    modifiers << "[" << name << "]\n"
              << (replacesPlayers ? "replacefile=1\n" : "") << "8=StrRef" << (s * 11) % size.appendStrings
              << "\n12=2DAMEMORY" << 1 + s % slot << "\n16=" << s << "\n";
  }

  // The player's module archive: the mod puts files into it and patches creatures inside it, so the
  // archive is rewritten as a whole while the run goes on.
  testsupport::ErfBuilder module;
  // Hp starts at 100 + k and the patch asks for 500 + k, so a patched creature differs from the
  // original.
  for (int k = 0; k < size.moduleCreatures; ++k) module.Add("mcreature" + std::to_string(k), 2027, Creature(100 + k));
  module.Add("modfile0", 2025, "player's item");
  module.Add("area", 2012, std::string(200000, 'a'));
  folder.Write(game + "modules/x.mod", module.Build());
  std::ostringstream toModule;
  for (int f = 0; f < size.moduleFiles; ++f) {
    const std::string name = Name("modfile", f, "uti");
    folder.Write(data + name, "mod item " + std::to_string(f) + std::string(static_cast<size_t>(f * 300), 'i'));
    toModule << (f == 0 ? "Replace" : "File") << f << "=" << name << "\n";
  }

  ini << "[InstallList]\nto_override=override\nto_game=.\\\nto_module=modules\\x.mod\n";
  std::ostringstream toOverride;
  std::ostringstream toGame;
  for (int f = 0; f < size.installFiles; ++f) {
    const bool replacesPlayers = f % 10 == 0;
    const std::string name = Name(std::string(kInstallListStem), f, f % 2 == 0 ? "tga" : "txt");
    folder.Write(data + name, "mod file " + std::to_string(f) + std::string(static_cast<size_t>(f * 20), 'm'));
    std::ostringstream& list = f % 4 == 0 ? toGame : toOverride;
    // The folder must be chosen by the same test as the list, or the player's file would not lie
    // where the mod's goes. With 20 files this puts plain0.tga in the game folder and plain10.tga
    // in override.
    if (replacesPlayers) folder.Write((f % 4 == 0 ? game : game + "override/") + name, "player's " + name);
    list << (replacesPlayers ? "Replace" : "File") << f << "=" << name << "\n";
  }
  ini << "[to_override]\n" << toOverride.str() << "[to_game]\n" << toGame.str() << "[to_module]\n" << toModule.str();

  folder.Write(data + "changes.ini", ini.str() + modifiers.str());
  folder.Write(data + "info.rtf", "{\\rtf1 A mod large enough to be interrupted.}");
}

// The prog folder must not hold the example's files yet, since fs::copy without an overwrite
// option fails on an existing file. A failed ASSERT_TRUE returns from this function only, so the
// caller runs on unless it checks for the failure.
void BuildExample(const fs::path& root) {
  fs::create_directories(root);
  fs::copy(EXAMPLE_MOD, root / "prog", fs::copy_options::recursive);
  const ChildEnd made =
      testsupport::RunChild(MAKE_SAMPLE, {"--game", (root / "game").string(), "--mod", (root / "prog").string()});
  ASSERT_TRUE(made.exited && made.status == 0);
}

} // namespace crashtest
