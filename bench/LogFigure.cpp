// Figure 5: 100,000 log lines written by the engine into the patcher's window on the offscreen
// platform, the way the start button has them written (recorded for saving and shown in the
// window's log view), against the same run with the log kept in memory only. One figure for the
// rich log (the default) and one for the plain-text log ("PlaintextLog").

#include "bench/Figures.h"

#include "common/AtomicFile.h"
#include "patcher/app/window/UMainForm.h"
#include "patcher/engine/UKestrun.h"
#include "patcher/engine/UProgressLog.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace benchfig {

namespace {

// Each appended string gives one debug line.
constexpr int kLines = 100000;

// The window with its message boxes printed instead of shown, so nothing waits for a click.
class TQuietForm final : public kestrun::TMainForm {
public:
  using TMainForm::TMainForm;
  void ShowWarningBox(const std::string& text) override { std::fprintf(stderr, "warning: %s\n", text.c_str()); }
  void ShowFailureBox(const std::string& text) override { std::fprintf(stderr, "failure: %s\n", text.c_str()); }
};

// The median time of each body, the bodies taking turns within every repetition (after one untimed
// turn), so that a change in the shared machine's load, or in how fast its disk syncs the saved
// talk table, weighs on all of them alike.
std::vector<double> AlternatingMediansMs(const std::function<void()>& setup,
                                         const std::vector<std::function<void()>>& bodies) {
  std::vector<std::vector<double>> times(bodies.size());
  for (int i = -1; i < kRepetitions; ++i) {
    for (size_t b = 0; b < bodies.size(); ++b) {
      setup();
      const auto start = std::chrono::steady_clock::now();
      bodies[b]();
      if (i >= 0)
        times[b].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
  }
  std::vector<double> medians;
  for (std::vector<double>& each : times) {
    std::sort(each.begin(), each.end());
    medians.push_back(each[each.size() / 2]);
  }
  return medians;
}

} // namespace

void LogViewFigure() {
  ScratchFolder root("log");
  const fs::path game = root.Path() / "game";
  const fs::path data = root.Path() / "prog/kestrundata";
  fs::create_directories(game);
  fs::create_directories(data);
  const std::string gameTable = GameTalkTable(100, 9);
  common::AtomicFile::WriteWholeFile(data / "append.tlk", GameTalkTable(kLines, 10));
  const std::string settings = "[Settings]\nInstallerMode=1\nLogLevel=4\nBackupFiles=0\n";
  const std::string lists = "[TLKList]\nStrRef0=0\n";
  common::AtomicFile::WriteWholeFile(data / "changes.ini", settings + lists);
  common::AtomicFile::WriteWholeFile(data / "plain.ini", settings + "PlaintextLog=1\n" + lists);
  common::AtomicFile::WriteWholeFile(data / "info.rtf", "{\\rtf1 The mod's description.\\par}");
  GameFolderDialogs dialogs(game.string());
  auto freshGame = [&] { common::AtomicFile::WriteWholeFile(game / "dialog.tlk", gameTable); };
  const std::string prog = (root.Path() / "prog").string();

  // One window per log: the rich log takes the description's place, the plain one is shown in its
  // stead when the run starts.
  TQuietForm richWindow(kestrun::TOpenedMod{.ProgramFolder = prog, .Names = {}, .DataFolder = {}});
  TQuietForm plainWindow(
      kestrun::TOpenedMod{.ProgramFolder = prog, .Names = {"plain.ini", "info.rtf"}, .DataFolder = {}});
  for (TQuietForm* window : {&richWindow, &plainWindow}) {
    window->resize(900, 600);
    window->show();
  }
  plainWindow.RunStarting(true);
  QApplication::processEvents();

  auto windowRun = [&](TQuietForm& window, const char* instructions) {
    kestrun::TLogRecorder rich(&window.RichLogView());
    kestrun::TLogRecorder plainText(&window.PlainLogView());
    kestrun::TKestrun engine(instructions, dialogs, prog);
    engine.SetRichLog(&rich);
    engine.SetPlainLog(&plainText);
    engine.Run();
    window.FlushLogs();
    QApplication::processEvents();
  };
  const std::vector<double> medians = AlternatingMediansMs(
      freshGame, {[&] { windowRun(richWindow, "changes.ini"); }, [&] { windowRun(plainWindow, "plain.ini"); },
                  [&] {
                    MemoryLogView memory;
                    kestrun::TKestrun engine("changes.ini", dialogs, prog);
                    engine.SetRichLog(&memory);
                    engine.Run();
                  }});
  plainWindow.StartActionEnded();
  Report("rich-log-window", medians[0], medians[2], 1.5,
         std::to_string(richWindow.txtInfoLog().LineCount()) + " lines shown");
  Report("plain-log-window", medians[1], medians[2], 1.5,
         std::to_string(plainWindow.txtFallback().LineCount()) + " lines shown");
}

} // namespace benchfig
