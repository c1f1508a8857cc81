// The 2DA list of a large mod: 2,000 modifiers on tables of 9,999 rows (two such tables with 1,000
// modifier keys each; a section's key list holds no more than about 1,500 keys). Every modifier scans the table at
// least once (exclusive checks without a match, "high()", label-index lookups, new columns with defaults); anything
// worse than one scan per modifier shows here as seconds instead of a fraction of one.

#include "common/AtomicFile.h"
#include "common/ByteWriter.h"
#include "patcher/engine/UKestrun.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A binary table of 9,999 rows, each distinct cell text stored once.
std::string LargeTable() {
  const std::vector<std::string> columns = {"label", "Cost", "Name", "Level"};
  const int rows = 9999;
  common::ByteWriter out;
  out.Bytes("2DA V2.b\n");
  for (const std::string& label : columns) out.Bytes(label + "\t");
  out.U8(0);
  out.I32(rows);
  for (int r = 0; r < rows; ++r) out.Bytes(std::to_string(r) + "\t");
  std::string data;
  std::map<std::string, uint16_t> offsets;
  auto offsetOf = [&](const std::string& text) {
    auto [it, added] = offsets.try_emplace(text, static_cast<uint16_t>(data.size()));
    if (added) data += text + std::string(1, '\0');
    return it->second;
  };
  for (int r = 0; r < rows; ++r) {
    out.U16(offsetOf(std::to_string(r % 1000)));
    out.U16(offsetOf(std::to_string(r % 500)));
    out.U16(offsetOf("n" + std::to_string(r % 50)));
    out.U16(offsetOf(""));
  }
  out.U16(0);
  out.Bytes(data);
  return out.Take();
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

class NoDialogs : public kestrun::TPatcherDialogs {
public:
  explicit NoDialogs(std::string game) : game_(std::move(game)) {}
  std::optional<std::string> ExecuteOpenFile(const kestrun::TOpenFileRequest&) override { return std::nullopt; }
  std::string BrowseForFolder(const std::string&) override { return game_; }

private:
  std::string game_;
};

void TwoThousandModifiersOnNineThousandNineHundredNinetyNineRows(benchmark::State& state) {
  const fs::path root = fs::temp_directory_path() / "kestrun-bench-2da-list";
  fs::remove_all(root);
  fs::create_directories(root / "prog/kestrundata");
  fs::create_directories(root / "game/override");
  common::AtomicFile::WriteWholeFile(root / "game/dialog.tlk", "any");
  common::AtomicFile::WriteWholeFile(root / "prog/kestrundata/changes.ini", LargeMod());
  const std::string table = LargeTable();
  NoDialogs dialogs((root / "game").string());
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
