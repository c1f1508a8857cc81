#include "common/HelpAndVersion.h"
#include "common/HostPath.h"
#include "common/ModFolder.h"
#include "common/qt/WindowSlot.h"
#include "remover/app/window/QtRemoverUi.h"
#include "remover/app/window/frmMAIN.h"

#include <QApplication>

#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

// In the layout of the command-line programs' help, from which the manual page is made.
constexpr const char* kHelp =
    "Takes a game mod out again as its uninstall instructions say, with a window.\n"
    "Usage: unweave [OPTIONS] [MOD]\n"
    "\n"
    "Positionals:\n"
    "  MOD                         A mod folder, its \"uninstall\" folder or a file in it (default: the mod beside "
    "the program, else the one in the working folder, else none until File > Open mod...)\n"
    "\n"
    "Options:\n"
    "  -h,--help                   Print this help message and exit\n"
    "  --version                   Display program version information and exit\n";

fs::path StartingModFolder(const std::vector<std::string>& arguments, const char* argv0) {
  std::error_code ec;
  const fs::path workingFolder = fs::current_path(ec);
  if (!arguments.empty()) return common::ModFolderOf(workingFolder / arguments.front(), unweave::kDataFolderName);
  return common::DefaultModFolder(common::ProgramFolderOf(argv0), workingFolder, unweave::kDataFolderName);
}

} // namespace

// The remover's window: unweave [MOD].
int main(int argc, char** argv) {
  if (common::AnswerHelpOrVersion(std::vector<std::string>(argv + 1, argv + argc), "unweave", kHelp, std::cout)) {
    return 0;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Unweave"));
  // The desktop entry the desktop shows this window under (its icon and name).
  QApplication::setDesktopFileName(QStringLiteral("org.kestrun.Unweave"));
  const std::vector<std::string> arguments(argv + 1, argv + argc);

  // One set of dialogs for every window, holding the single-instance lock for the whole program.
  unweave::TQtRemoverUi ui;
  common::TWindowSlot windows;
  std::function<bool(const fs::path&)> open = [&ui, &windows, &open](const fs::path& programFolder) {
    auto window = std::make_unique<unweave::frmMAIN>(unweave::TMainWindowOptions{programFolder, &ui, nullptr});
    window->OnOpenMod = [&open](const fs::path& next) { open(next); };
    if (!window->Form_Load()) return false;
    windows.Replace(std::move(window));
    return true;
  };
  if (!open(StartingModFolder(arguments, argv[0]))) return 0;
  return QApplication::exec();
}
