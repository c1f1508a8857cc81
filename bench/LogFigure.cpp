// Figure 5: 100,000 log lines written by the engine into the rich log view of a window on the
// offscreen platform, against the same run with the log kept in memory.

#include "bench/Figures.h"

#include "common/AtomicFile.h"
#include "patcher/app/LogViews.h"
#include "patcher/engine/UKestrun.h"

#include <QApplication>
#include <QTextBrowser>

namespace benchfig {

namespace {

// Each appended string gives one debug line.
constexpr int kLines = 100000;

} // namespace

void LogViewFigure() {
  ScratchFolder root("log");
  const fs::path game = root.Path() / "game";
  const fs::path data = root.Path() / "prog/kestrundata";
  fs::create_directories(game);
  fs::create_directories(data);
  const std::string gameTable = GameTalkTable(100, 9);
  common::AtomicFile::WriteWholeFile(data / "append.tlk", GameTalkTable(kLines, 10));
  common::AtomicFile::WriteWholeFile(data / "changes.ini",
                                     "[Settings]\nInstallerMode=1\nLogLevel=4\nBackupFiles=0\n[TLKList]\nStrRef0=0\n");
  GameFolderDialogs dialogs(game.string());
  auto freshGame = [&] { common::AtomicFile::WriteWholeFile(game / "dialog.tlk", gameTable); };
  const std::string prog = (root.Path() / "prog").string();

  QTextBrowser window;
  window.resize(900, 600);
  window.show();
  QApplication::processEvents();
  kestrun::TRichLogView richLog(window);
  int shown = 0;
  const double ours = MedianMs(freshGame, [&] {
    kestrun::TKestrun engine("changes.ini", dialogs, prog);
    engine.SetRichLog(&richLog);
    engine.Run();
    richLog.Flush();
    QApplication::processEvents();
    shown = window.document()->blockCount();
  });
  const double headless = MedianMs(freshGame, [&] {
    MemoryLogView memory;
    kestrun::TKestrun engine("changes.ini", dialogs, prog);
    engine.SetRichLog(&memory);
    engine.Run();
  });
  Report("rich-log-window", ours, headless, 1.5, std::to_string(shown) + " lines shown");
}

} // namespace benchfig
