#include "remover/app/window/frmMAIN.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Unweave"));
  unweave::frmMAIN window(unweave::TMainWindowOptions{QCoreApplication::applicationDirPath().toStdString()});
  if (!window.Form_Load()) return 0;
  window.show();
  return QApplication::exec();
}
