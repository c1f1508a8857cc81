#include "common/HostPath.h"
#include "patcher/app/StartAction.h"
#include "patcher/app/window/UMainForm.h"

#include <QApplication>

#include <string>
#include <vector>

// The patcher's window: kestrun [INSTRUCTIONS.ini [DESCRIPTION.rtf]], both names inside the
// "kestrundata" folder beside the program.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kestrun"));
  // QApplication has taken its own options (-style and the like) out of argv by now.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  kestrun::TMainForm form(common::ProgramFolderOf(argv[0]), kestrun::CommandLineNames(arguments));
  form.show();
  return QApplication::exec();
}
