// The talk-table append of a run: 20,000 new strings onto a game table of 150,000, where a scan of
// the whole table per appended string would take minutes.

#include "common/AtomicFile.h"
#include "common/ByteWriter.h"
#include "patcher/engine/UKestrun.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Builds a whole table in memory: a 20-byte header, `count` entries of 40 bytes each, then the
// texts end to end without separators.
std::string TalkTable(int count, const std::string& prefix) {
  common::ByteWriter w;
  w.Bytes("TLK V3.0");
  w.U32(0);
  w.U32(static_cast<uint32_t>(count));
  // Where the texts start; for 150,000 entries this is 20 + 40 * 150000 = 6,000,020. A change to
  // an entry's fields must change the 40 too.
  w.U32(static_cast<uint32_t>(20 + 40 * count));
  std::string texts;
  for (int i = 0; i < count; ++i) {
    const std::string text = prefix + " string number " + std::to_string(i);
    w.U32(1);
    w.Zeros(16 + 8);
    // The offset counts from the start of the texts, so it is taken before `text` is added: "Game
    // string number 0" has 20 characters, which puts entry 1 at 20.
    w.U32(static_cast<uint32_t>(texts.size()));
    w.U32(static_cast<uint32_t>(text.size()));
    w.F32(0.0f);
    texts += text;
  }
  w.Bytes(texts);
  return w.Take();
}

// Answers without waiting for a user: the game folder for a folder request, nothing for a file
// request.
class NoDialogs : public kestrun::TPatcherDialogs {
public:
  explicit NoDialogs(std::string game) : game_(std::move(game)) {}
  std::optional<std::string> ExecuteOpenFile(const kestrun::TOpenFileRequest&) override { return std::nullopt; }
  std::string BrowseForFolder(const std::string&) override { return game_; }

private:
  std::string game_;
};

void AppendTwentyThousandOntoOneHundredFiftyThousand(benchmark::State& state) {
  const fs::path root = fs::temp_directory_path() / "kestrun-bench-tlk-append";
  // Clears what an interrupted run may have left behind.
  fs::remove_all(root);
  fs::create_directories(root / "prog/kestrundata");
  fs::create_directories(root / "game");
  // The differing prefixes keep every mod text distinct from every game text.
  const std::string game = TalkTable(150000, "Game");
  common::AtomicFile::WriteWholeFile(root / "prog/kestrundata/append.tlk", TalkTable(20000, "Mod"));
  common::AtomicFile::WriteWholeFile(root / "prog/kestrundata/changes.ini",
                                     "[Settings]\nInstallerMode=1\nLogLevel=1\nBackupFiles=0\n[TLKList]\nStrRef0=0\n");
  NoDialogs dialogs((root / "game").string());
  for (auto _ : state) {
    // Each iteration needs the original table back, since the previous run changed it; writing it
    // stays out of the measured time.
    state.PauseTiming();
    common::AtomicFile::WriteWholeFile(root / "game/dialog.tlk", game);
    state.ResumeTiming();
    kestrun::TKestrun engine("changes.ini", dialogs, (root / "prog").string());
    engine.Run();
  }
  fs::remove_all(root);
}
BENCHMARK(AppendTwentyThousandOntoOneHundredFiftyThousand)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
