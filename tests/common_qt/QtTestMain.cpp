#include <QGuiApplication>

#include <gtest/gtest.h>

// Text documents need a running application (fonts, palette, screen); without a display the
// offscreen platform serves.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QGuiApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
