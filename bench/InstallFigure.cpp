// Whole installs through the kestrun-cli program: a heavy mod (every list) and a mod that patches
// resources inside archives, each against copying every file the run reads or writes.

#include "bench/ProcessRuns.h"

#include "common/AtomicFile.h"
#include "common/FileHelpers.h"
#include "tests/support/ErfBuilder.h"
#include "tests/support/GffBuilder.h"
#include "tests/support/TwoDABuilder.h"

namespace benchfig {

namespace {

constexpr int kGameStrings = 50000;
constexpr int kModStrings = 3000;
// A section lists at most 16,384 bytes of key names, so a token table holds about 1,400 tokens;
// the modifiers use the first thousand.
constexpr int kTokensUsed = 1000;
constexpr int kTables = 8;
// 8 x 40 makes 320 modifiers, ten of each of the four kinds in every table.
constexpr int kModifiersPerTable = 40;
constexpr int kTableRows = 2000;
constexpr int kGffFiles = 300;
constexpr int kHackFiles = 20;
constexpr int kInstallFiles = 300;

// Each row's label is its own number and its `label` cell is that number after "row", so the
// modifiers can name a row by index, row label or cell text and find it as long as the number is
// below kTableRows.
std::string Table(std::mt19937& random) {
  testsupport::TwoDABuilder builder;
  builder.Columns(
      {"label", "name", "cost", "damage", "model", "flags", "level", "icon", "sound", "range", "speed", "weight"});
  for (int r = 0; r < kTableRows; ++r) {
    std::vector<std::string> cells{"row" + std::to_string(r), std::to_string(random() % 50000)};
    // Cells from column 3 on are blank about one time in four. Column 2, the cost, always gets a
    // number, because the copied rows add 50 to it.
    for (int c = 2; c < 12; ++c) cells.push_back(c > 2 && random() % 4 == 0 ? "****" : std::to_string(random() % 60));
    builder.Row(std::to_string(r), std::move(cells));
  }
  return builder.Build();
}

std::string Blueprint(std::mt19937& random) {
  testsupport::GffBuilder gff("UTC ");
  gff.Root().ExoString("Tag", "npc").LocString("FirstName", 12, {{0, Sentence(random, 1, 3)}}).Int("Appearance", 4);
  testsupport::GffList& items = gff.Root().List("ItemList");
  // The 30 items bound the item numbers that the [GFFList] sections may use.
  for (int i = 0; i < 30; ++i) {
    items.Add().ResRef("InventoryRes", "it_" + std::to_string(random() % 500)).Word("StackSize", 1).Dword("Cost", 10);
  }
  return gff.Bytes();
}

struct HeavyMod {
  std::string ini;
  std::vector<std::pair<std::string, std::string>> dataFiles;     // kestrundata
  std::vector<std::pair<std::string, std::string>> overrideFiles; // the game's override
  std::string gameTable;
};

// Two strings grow side by side: `ini` takes the lists and `sections` the sections those lists
// name. They are joined only at the end, since a section header written in the middle of a list
// would cut the list short.
HeavyMod MakeHeavyMod() {
  std::mt19937 random(6);
  HeavyMod mod;
  mod.gameTable = GameTalkTable(kGameStrings, 7);
  // The count 50,000 and the seed 7 repeat those of the game's table above, which makes 750 of the
  // 3,000 strings equal to strings the game already has.
  mod.dataFiles.emplace_back("append.tlk", AppendTalkTable(kModStrings, kGameStrings, 7, 8));
  std::string ini = "[Settings]\nFileExists=1\nInstallerMode=1\nLogLevel=3\nBackupFiles=1\n[TLKList]\n";
  for (int i = 0; i < kModStrings; ++i) ini += "StrRef" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  std::string sections;

  ini += "[2DAList]\n";
  for (int t = 0; t < kTables; ++t) {
    const std::string name = "table" + std::to_string(t) + ".2da";
    mod.overrideFiles.emplace_back(name, Table(random));
    ini += "Table" + std::to_string(t) + "=" + name + "\n";
    sections += "[" + name + "]\n";
    // Held apart until the table's own section has all its keys, for the same reason as
    // `sections`.
    std::string modifiers;
    for (int i = 0; i < kModifiersPerTable; ++i) {
      // Table and modifier number together, as in t3m17, keep the section names distinct across
      // all tables.
      const std::string id = std::string("t").append(std::to_string(t)).append("m").append(std::to_string(i));
      const std::string strRef = "StrRef" + std::to_string(random() % kTokensUsed);
      switch (i % 4) {
        case 0:
          sections += "AddRow" + std::to_string(i) + "=" + id + "\n";
          // All ten added rows of table t store their row index in token 1 + t, so table 3 fills
          // 2DAMEMORY4. The label holds the id, which keeps it unique in the exclusive column.
          modifiers += "[" + id + "]\nExclusiveColumn=label\nRowLabel=high()\nlabel=new_" + id + "\nname=" + strRef +
                       "\ncost=high()\ndamage=8\n2DAMEMORY" + std::to_string(1 + t) + "=RowIndex\n";
          break;
        case 1:
          sections += "ChangeRow" + std::to_string(i) + "=" + id + "\n";
          modifiers += "[" + id + "]\nLabelIndex=row" + std::to_string(random() % kTableRows) +
                       "\ncost=15\nname=" + strRef + "\n";
          break;
        case 2:
          sections += "CopyRow" + std::to_string(i) + "=" + id + "\n";
          modifiers += "[" + id + "]\nRowIndex=" + std::to_string(random() % kTableRows) +
                       "\nNewRowLabel=high()\nlabel=copy_" + id + "\ncost=inc(50)\ndamage=high()\n";
          break;
        default:
          sections += "AddColumn" + std::to_string(i) + "=" + id + "\n";
          modifiers += "[" + id + "]\nColumnLabel=col_" + id + "\nDefaultValue=****\nI" +
                       std::to_string(random() % kTableRows) + "=1\nL" + std::to_string(random() % kTableRows) + "=2\n";
          break;
      }
    }
    sections += modifiers;
  }

  ini += "[GFFList]\n";
  for (int g = 0; g < kGffFiles; ++g) {
    const std::string name = "npc" + std::to_string(g) + ".utc";
    mod.overrideFiles.emplace_back(name, Blueprint(random));
    ini += "File" + std::to_string(g) + "=" + name + "\n";
    // Each file gets five changes. The token number cycles through those the tables set: file 9
    // uses 1 + 9 % 8 = 2, so 2DAMEMORY2. The item numbers stay below the 30 items of a blueprint.
    sections += "[" + name + "]\nTag=npc_" + std::to_string(g) + "\nFirstName(strref)=StrRef" +
                std::to_string(random() % kTokensUsed) + "\nAppearance=2DAMEMORY" + std::to_string(1 + g % kTables) +
                "\nItemList\\" + std::to_string(random() % 30) + "\\Cost=" + std::to_string(random() % 900) +
                "\nItemList\\" + std::to_string(random() % 30) + "\\InventoryRes=it_new" + std::to_string(g) + "\n";
  }

  ini += "[HACKList]\n";
  for (int h = 0; h < kHackFiles; ++h) {
    const std::string name = "script" + std::to_string(h) + ".ncs";
    // 4,096 bytes leave room for the offsets 13, 200 and 1000 patched below.
    std::string bytes(4096, '\0');
    for (char& b : bytes) b = static_cast<char>(random() % 256);
    mod.dataFiles.emplace_back(name, bytes);
    ini += "Script" + std::to_string(h) + "=" + name + "\n";
    sections += "[" + name + "]\n13=StrRef" + std::to_string(h) + "\n200=2DAMEMORY1\n1000=77\n";
  }

  ini += "[InstallList]\ninstall_override=override\n";
  sections += "[install_override]\n";
  for (int f = 0; f < kInstallFiles; ++f) {
    const std::string name = "texture" + std::to_string(f) + ".tga";
    // The lengths run from 16,384 to 16,683 bytes. The fill byte repeats after 256 files, but the
    // length still tells file 0 from file 256.
    mod.dataFiles.emplace_back(name, std::string(16384 + f, static_cast<char>(f)));
    sections += "File" + std::to_string(f) + "=" + name + "\n";
  }
  mod.ini = ini + sections;
  mod.dataFiles.emplace_back("changes.ini", mod.ini);
  mod.dataFiles.emplace_back("info.rtf", "{\\rtf1\\ansi A heavy mod.\\par}");
  return mod;
}

constexpr int kArchives = 20;
constexpr int kResourcesPerArchive = 5;
constexpr int kFieldsPerResource = 50;
constexpr size_t kArchiveBytes = size_t{2} << 20;

std::string Merchant(std::mt19937& random) {
  testsupport::GffBuilder gff("UTC ");
  gff.Root().ExoString("Tag", "merchant").Int("Appearance", 4);
  testsupport::GffList& items = gff.Root().List("ItemList");
  // The instructions address each of the 50 items by number, so both loops must run to
  // kFieldsPerResource.
  for (int i = 0; i < kFieldsPerResource; ++i) {
    items.Add().ResRef("InventoryRes", "it_" + std::to_string(random() % 500)).Dword("Cost", random() % 900);
  }
  return gff.Bytes();
}

// A module archive of about kArchiveBytes: the creatures the mod patches and an area that fills it.
std::string ModuleArchive(std::mt19937& random) {
  testsupport::ErfBuilder archive;
  size_t size = 0;
  for (int r = 0; r < kResourcesPerArchive; ++r) {
    std::string creature = Merchant(random);
    size += creature.size();
    archive.Add("merchant" + std::to_string(r), 2027, std::move(creature));
  }
  // The area takes what the five creatures leave of the 2 MiB, so the resources of each archive
  // add up to the same size. The creatures must stay below kArchiveBytes together, as the unsigned
  // difference would wrap around.
  std::string area(kArchiveBytes - size, '\0');
  for (char& b : area) b = static_cast<char>(random() % 256);
  archive.Add("area", 2012, std::move(area));
  return archive.Build();
}

// Every creature of every archive patched from a section of its own, placed by "!Destination" and
// "!Filename".
std::string ArchiveModInstructions(std::mt19937& random) {
  std::string ini = "[Settings]\nFileExists=1\nInstallerMode=1\nLogLevel=3\nBackupFiles=1\n[GFFList]\n";
  std::string sections;
  for (int a = 0; a < kArchives; ++a) {
    for (int r = 0; r < kResourcesPerArchive; ++r) {
      // A label such as m3_2 is needed because merchant2.utc occurs in every archive; the section
      // then names the real file and its archive.
      const std::string label = "m" + std::to_string(a) + "_" + std::to_string(r);
      ini += "File" + label + "=" + label + "\n";
      sections += "[" + label + "]\n!Destination=modules\\module" + std::to_string(a) + ".mod\n!Filename=merchant" +
                  std::to_string(r) + ".utc\n";
      for (int i = 0; i < kFieldsPerResource; ++i) {
        sections += "ItemList\\" + std::to_string(i) + "\\Cost=" + std::to_string(random() % 5000) + "\n";
      }
    }
  }
  return ini + sections;
}

} // namespace

void InstallFigure(const std::string& cliPath) {
  const InstallFolders folders("install", cliPath);
  const fs::path& prog = folders.prog;
  const fs::path& game = folders.game;
  fs::create_directories(folders.pristine / "override");
  const HeavyMod mod = MakeHeavyMod();
  for (const auto& [name, bytes] : mod.dataFiles)
    common::AtomicFile::WriteWholeFile(prog / "kestrundata" / name, bytes);
  for (const auto& [name, bytes] : mod.overrideFiles)
    common::AtomicFile::WriteWholeFile(folders.pristine / "override" / name, bytes);
  common::AtomicFile::WriteWholeFile(folders.pristine / "dialog.tlk", mod.gameTable);
  // Must come after the files are written, since it copies the pristine game first. It also stops
  // the figure if the install fails, which MeasureInstall does not check.
  folders.CheckInstall("heavy install");

  // Every file the run reads or writes, copied once: the mod's files and the game's files it changes.
  std::vector<fs::path> touched;
  // 632 files in all: 323 in kestrundata, 308 in the override and the talk table. The game's paths
  // lead into `game`, which FreshGame rebuilds before each timed part.
  for (const auto& [name, bytes] : mod.dataFiles) touched.push_back(prog / "kestrundata" / name);
  for (const auto& [name, bytes] : mod.overrideFiles) touched.push_back(game / "override" / name);
  touched.push_back(game / "dialog.tlk");
  const ProcessAgainstFloor measured = folders.MeasureInstall(touched);
  const ProcessFigure& run = measured.run;
  const double copy = MedianMs([&] { folders.FreshGame(); },
                               [&] {
                                 // Numbers serve as names because the files come from different
                                 // folders.
                                 int n = 0;
                                 for (const fs::path& file : touched)
                                   common::CopyFileContents(file, folders.copies / std::to_string(n++));
                               },
                               3);
  const std::string note = std::to_string(touched.size()) + " files";
  // The same run is judged twice: against the plain copy above, and against the floor that syncs
  // each file to disk. The talk table is the largest file edited, so its size sets the memory
  // bound.
  Report("install-heavy-mod", run.medianMs, copy, 5.0, note);
  ReportProcess("process-heavy-mod", run, measured.floorMs, 3.0, mod.gameTable.size(), note);
}

void InstallArchiveFigure(const std::string& cliPath) {
  const InstallFolders folders("archive-install", cliPath);
  fs::create_directories(folders.pristine / "modules");
  // One generator feeds the archives and then the instructions, so swapping these steps would
  // change the bytes of both.
  std::mt19937 random(11);
  for (int a = 0; a < kArchives; ++a) {
    common::AtomicFile::WriteWholeFile(folders.pristine / "modules" / ("module" + std::to_string(a) + ".mod"),
                                       ModuleArchive(random));
  }
  common::AtomicFile::WriteWholeFile(folders.pristine / "dialog.tlk", GameTalkTable(100, 3));
  common::AtomicFile::WriteWholeFile(folders.prog / "kestrundata" / "changes.ini", ArchiveModInstructions(random));
  common::AtomicFile::WriteWholeFile(folders.prog / "kestrundata" / "info.rtf", "{\\rtf1\\ansi Module patches.\\par}");
  folders.CheckInstall("archive install");

  std::vector<fs::path> archives;
  for (int a = 0; a < kArchives; ++a)
    archives.push_back(folders.game / "modules" / ("module" + std::to_string(a) + ".mod"));
  std::vector<fs::path> touched = archives;
  // The floor for the process includes the instruction file; the copy timed below covers the
  // archives alone.
  touched.push_back(folders.prog / "kestrundata" / "changes.ini");
  const ProcessAgainstFloor measured = folders.MeasureInstall(touched);
  const ProcessFigure& run = measured.run;
  const double copy = MedianMs([&] { folders.FreshGame(); },
                               [&] {
                                 for (const fs::path& archive : archives)
                                   common::CopyFileContents(archive, folders.copies / archive.filename());
                               },
                               3);
  const std::string note = std::to_string(kArchives * kResourcesPerArchive * kFieldsPerResource) + " fields in " +
                           std::to_string(kArchives * kResourcesPerArchive) + " resources of " +
                           std::to_string(kArchives) + " archives";
  Report("install-archive-mod", run.medianMs, copy, 3.0, note);
  // The first archive can stand for all, because their resources add up to the same size.
  ReportProcess("process-archive-mod", run, measured.floorMs, 3.0, fs::file_size(archives.front()), note);
}

} // namespace benchfig
