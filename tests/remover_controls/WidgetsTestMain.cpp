#include <QApplication>

#include <gtest/gtest.h>

// Widgets need a running application; without a display the offscreen platform serves.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Unweave"));
  return RUN_ALL_TESTS();
}
