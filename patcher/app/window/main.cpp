#include "common/HelpAndVersion.h"
#include "common/HostPath.h"
#include "common/qt/WindowSlot.h"
#include "patcher/app/OpenedMod.h"
#include "patcher/app/window/UMainForm.h"

#include <QApplication>

#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace {

// In the layout of the command-line programs' help, from which the manual page is made.
constexpr const char* kHelp =
    "Installs a game mod by editing the player's talk tables, 2DA tables, GFF files and scripts, with a window.\n"
    "Usage: kestrun [OPTIONS] [MOD] [DESCRIPTION.rtf]\n"
    "\n"
    "Positionals:\n"
    "  MOD                         A mod folder, its \"kestrundata\" folder, a data folder of any name holding "
    "\"changes.ini\" or \"namespaces.ini\", or an instruction file in one of them; a plain "
    "name ending in \".ini\" is an instruction file inside \"kestrundata\" (default: the mod beside the program, "
    "else the one in the working folder, else none until File > Open mod...)\n"
    "  DESCRIPTION.rtf             The mod's description, a name inside the data folder (default: info.rtf)\n"
    "\n"
    "Options:\n"
    "  -h,--help                   Print this help message and exit\n"
    "  --version                   Display program version information and exit\n";

} // namespace

// The patcher's window: kestrun [MOD [DESCRIPTION.rtf]].
int main(int argc, char** argv) {
  if (common::AnswerHelpOrVersion(std::vector<std::string>(argv + 1, argv + argc), "kestrun", kHelp, std::cout)) {
    return 0;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kestrun"));
  // The desktop entry the desktop shows this window under (its icon and name).
  QApplication::setDesktopFileName(QStringLiteral("org.kestrun.Kestrun"));
  // QApplication has taken its own options (-style and the like) out of argv by now.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  std::error_code ec;
  const std::filesystem::path workingFolder = std::filesystem::current_path(ec);

  common::TWindowSlot windows;
  std::function<void(const kestrun::TOpenedMod&)> open = [&windows, &open](const kestrun::TOpenedMod& mod) {
    auto form = std::make_unique<kestrun::TMainForm>(mod);
    form->OnOpenMod = [&open](const kestrun::TOpenedMod& next) { open(next); };
    windows.Replace(std::move(form));
  };
  open(kestrun::OpenedModOf(arguments, common::ProgramFolderOf(argv[0]), workingFolder));
  return QApplication::exec();
}
