// 20,000 strings appended onto a talk table of 150,000 through the engine, against copying the two
// files and against the plain scan for "the first identical entry in StrRef order"; and the same
// append as a whole kestrun-cli process against the durable copy of its files.

#include "bench/ProcessRuns.h"

#include "common/AtomicFile.h"
#include "common/FileHelpers.h"
#include "patcher/engine/UKestrun.h"
#include "patcher/formats/UTLKFile.h"

#include <memory>

namespace benchfig {

namespace {

constexpr int kGameCount = 150000;
constexpr int kAppendCount = 20000;
constexpr int kLinearSlice = 1000;

// The append with a scan of the whole table per appended entry, for the first `count` entries.
void LinearAppend(const fs::path& gamePath, const fs::path& appendPath, int count) {
  kestrun::TTLKFileHandler game(gamePath);
  kestrun::TTLKFileHandler append(appendPath);
  int done = 0;
  for (kestrun::TTLKString* entry = append.Strings().GetFirst(); entry != nullptr && done < count;
       entry = append.Strings().GetNext(), ++done) {
    const kestrun::TTLKString* identical = nullptr;
    const size_t size = static_cast<size_t>(game.Strings().Count());
    for (size_t i = 0; i < size && identical == nullptr; ++i) {
      if (kestrun::IdenticalEntries(*game.Strings().At(i), *entry)) identical = game.Strings().At(i);
    }
    if (identical == nullptr) game.AddEntry(std::make_unique<kestrun::TTLKString>(*entry));
  }
  game.SaveToFile(gamePath);
}

// One token per appended string, as a mod that uses every string has.
std::string AppendInstructions() {
  std::string ini = "[Settings]\nFileExists=1\nInstallerMode=1\nLogLevel=3\nBackupFiles=0\n[TLKList]\n";
  for (int i = 0; i < kAppendCount; ++i) ini += "StrRef" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  return ini;
}

} // namespace

void TlkAppendFigures() {
  ScratchFolder root("tlk");
  const fs::path game = root.Path() / "game";
  const fs::path data = root.Path() / "prog/kestrundata";
  fs::create_directories(game);
  fs::create_directories(data);
  fs::create_directories(root.Path() / "copy");
  const std::string gameTable = GameTalkTable(kGameCount, 1);
  common::AtomicFile::WriteWholeFile(data / "append.tlk", AppendTalkTable(kAppendCount, kGameCount, 1, 2));
  common::AtomicFile::WriteWholeFile(data / "changes.ini", AppendInstructions());
  GameFolderDialogs dialogs(game.string());
  auto freshGame = [&] { common::AtomicFile::WriteWholeFile(game / "dialog.tlk", gameTable); };

  const double ours = MedianMs(freshGame, [&] {
    kestrun::TKestrun engine("changes.ini", dialogs, (root.Path() / "prog").string() + "/");
    engine.Run();
  });
  const double copy = MedianMs(freshGame, [&] {
    common::CopyFileContents(game / "dialog.tlk", root.Path() / "copy/dialog.tlk");
    common::CopyFileContents(data / "append.tlk", root.Path() / "copy/append.tlk");
  });
  Report("tlk-append", ours, copy, 3.0);

  // The scan's cost grows with the number of appended entries; its fixed part (load and save) is
  // measured on its own so that only the scanning is scaled up from the slice.
  const double fixed = MedianMs(
      freshGame, [&] { LinearAppend(game / "dialog.tlk", data / "append.tlk", 0); }, 3);
  const double slice = MedianMs(
      freshGame, [&] { LinearAppend(game / "dialog.tlk", data / "append.tlk", kLinearSlice); }, 3);
  const double linear = fixed + (slice - fixed) * (double{kAppendCount} / kLinearSlice);
  Report("tlk-append-vs-linear-search", ours, linear, 0.05,
         "linear search measured on the first " + std::to_string(kLinearSlice) + " of " + std::to_string(kAppendCount) +
             " entries and scaled");
}

void ProcessTlkAppendFigure(const std::string& cliPath) {
  const InstallFolders folders("process-tlk", cliPath);
  const fs::path data = folders.prog / "kestrundata";
  fs::create_directories(folders.pristine);
  const std::string gameTable = GameTalkTable(kGameCount, 1);
  common::AtomicFile::WriteWholeFile(folders.pristine / "dialog.tlk", gameTable);
  common::AtomicFile::WriteWholeFile(data / "append.tlk", AppendTalkTable(kAppendCount, kGameCount, 1, 2));
  common::AtomicFile::WriteWholeFile(data / "changes.ini", AppendInstructions());
  common::AtomicFile::WriteWholeFile(data / "info.rtf", "{\\rtf1\\ansi Strings.\\par}");
  folders.CheckInstall("talk-table append");

  const std::vector<fs::path> touched{folders.game / "dialog.tlk", data / "append.tlk", data / "changes.ini"};
  const ProcessAgainstFloor measured = folders.MeasureInstall(touched);
  ReportProcess("process-tlk-append", measured.run, measured.floorMs, 3.0, gameTable.size(),
                std::to_string(kAppendCount) + " strings onto " + std::to_string(kGameCount));
}

} // namespace benchfig
