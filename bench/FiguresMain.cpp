// Prints the performance figures of scripts/bench.sh: one line per figure, each the ratio of our
// time to a reference measured in the same run on the same seeded inputs.
//   kestrun_figures [--only NAME]   NAME: tlk, 2da, gff, install, archive, log, process
// "process" prints the whole-process figures (kestrun-cli against the durable copy of its files),
// which "tlk", "install" and "archive" also print.

#include "bench/Figures.h"
#include "bench/ProcessRuns.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

int main(int argc, char** argv) {
  benchfig::StartProcessStarter();
  std::string only;
  if (argc == 3 && std::string(argv[1]) == "--only") only = argv[2];
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  auto wanted = [&only](const char* name) { return only.empty() || only == name; };
  try {
    if (wanted("tlk")) benchfig::TlkAppendFigures();
    if (wanted("tlk") || only == "process") benchfig::ProcessTlkAppendFigure(KESTRUN_CLI_PATH);
    if (wanted("2da")) benchfig::TwoDASaveFigures();
    if (wanted("gff")) {
      benchfig::GffFigure();
      benchfig::GffAddFigure();
    }
    if (wanted("install") || only == "process") benchfig::InstallFigure(KESTRUN_CLI_PATH);
    if (wanted("archive") || only == "process") benchfig::InstallArchiveFigure(KESTRUN_CLI_PATH);
    if (wanted("log")) benchfig::LogViewFigure();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "figures: %s\n", failure.what());
    return 1;
  }
  return 0;
}
