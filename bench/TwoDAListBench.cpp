// The 2DA list of a large mod: 2,000 modifiers on tables of 9,999 rows (two such tables with 1,000
// modifier keys each; a section's key list holds no more than about 1,500 keys). Every modifier scans the table at
// least once (exclusive checks without a match, "high()", label-index lookups, new columns with defaults); anything
// worse than one scan per modifier shows here as seconds instead of a fraction of one.

#include "common/AtomicFile.h"
#include "bench/BenchDialogs.h"
#include "patcher/engine/UKestrun.h"
#include "tests/support/TwoDABuilder.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A binary table of 9,999 rows, each distinct cell text stored once.
std::string LargeTable() {
  testsupport::TwoDABuilder table;
  table.Columns({"label", "Cost", "Name", "Level"});
  for (int r = 0; r < 9999; ++r) {
    std::string name = "n";
    name += std::to_string(r % 50);
    table.Row(std::to_string(r), {std::to_string(r % 1000), std::to_string(r % 500), std::move(name), ""});
  }
  return table.Build();
}

std::string LargeMod() {
  std::string table;
  std::string sections;
  for (int i = 0; i < 1000; ++i) {
    const std::string n = std::to_string(i);
    if (i % 10 < 4) {
      table += "AddRow" + n + "=a" + n + "\n";
      sections += "[a" + n + "]\nExclusiveColumn=label\nlabel=new" + n +
                  "\nCost=high()\nRowLabel=high()\n2DAMEMORY1=RowIndex\n";
    } else if (i % 10 < 7) {
      table += "ChangeRow" + n + "=c" + n + "\n";
      sections += "[c" + n + "]\nLabelIndex=" + std::to_string(i % 1000) + "\nCost=5\n2DAMEMORY2=Name\n";
    } else if (i % 10 < 9) {
      table += "CopyRow" + n + "=p" + n + "\n";
      sections += "[p" + n + "]\nRowIndex=" + n + "\nNewRowLabel=high()\nCost=inc(1)\nName=high()\n";
    } else {
      table += "AddColumn" + n + "=k" + n + "\n";
      sections += "[k" + n + "]\nColumnLabel=Col" + n + "\nDefaultValue=0\nI5=1\nL7=2\n2DAMEMORY3=I5\n";
    }
  }
  return "[Settings]\nInstallerMode=1\nLogLevel=1\nBackupFiles=0\n[2DAList]\nA=big1.2da\nB=big2.2da\n[big1.2da]\n" +
         table + "[big2.2da]\n" + table + sections;
}

void TwoThousandModifiersOnNineThousandNineHundredNinetyNineRows(benchmark::State& state) {
  const fs::path root = fs::temp_directory_path() / "kestrun-bench-2da-list";
  fs::remove_all(root);
  fs::create_directories(root / "prog/kestrundata");
  fs::create_directories(root / "game/override");
  common::AtomicFile::WriteWholeFile(root / "game/dialog.tlk", "any");
  common::AtomicFile::WriteWholeFile(root / "prog/kestrundata/changes.ini", LargeMod());
  const std::string table = LargeTable();
  benchfig::GameFolderDialogs dialogs((root / "game").string());
  for (auto _ : state) {
    state.PauseTiming();
    common::AtomicFile::WriteWholeFile(root / "game/override/big1.2da", table);
    common::AtomicFile::WriteWholeFile(root / "game/override/big2.2da", table);
    state.ResumeTiming();
    kestrun::TKestrun engine("changes.ini", dialogs, (root / "prog").string());
    engine.Run();
  }
  fs::remove_all(root);
}
BENCHMARK(TwoThousandModifiersOnNineThousandNineHundredNinetyNineRows)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
