// screenshots --out FOLDER [SCENE...]: renders the windows and message boxes of both programs
// offscreen into FOLDER/NAME.png (no scene: all of them). screenshots --list names the scenes.
// Every scene is deterministic: fixed scratch paths, a fixed clock for the log's start line.

#include "tools/screenshots/Screenshots.h"

#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QStyleFactory>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace screenshots {

// Runs the chosen scenes one after another and turns their windows into PNG files. main() checks
// the arguments and all scene names before drawing anything; RenderScene() then gives each scene
// an emptied scratch folder, and the scene calls Save(), which frames the window and writes the
// picture. A failed scene is counted and the rest still run, so the exit code is 1 if any failed.
// Settle() makes several passes because handling one event can post others.
void Settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// A 400 by 300 window gives an image of 402 by 330: a border of 1 on each side and a title bar of
// 28, with the content drawn at (1, 29). The border is what remains of the fill after the rest is
// painted over.
QImage Framed(QWidget& window) {
  Settle();
  const QPixmap client = window.grab();
  // At a device pixel ratio of 2, grab() returns 800 by 600 pixels for that window; the division
  // brings back 400 by 300.
  const QSize size = client.size() / client.devicePixelRatio();
  constexpr int kBorder = 1;
  constexpr int kTitle = 28;
  QImage image(size.width() + 2 * kBorder, size.height() + kTitle + 2 * kBorder, QImage::Format_ARGB32);
  image.fill(QColor(110, 118, 128));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRect bar(kBorder, kBorder, size.width(), kTitle);
  painter.fillRect(bar, QColor(232, 235, 239));
  painter.setPen(QColor(205, 209, 214));
  painter.drawLine(bar.bottomLeft(), bar.bottomRight());
  QFont font = QApplication::font();
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(QColor(40, 44, 52));
  // Taking 36 pixels off both sides keeps the caption centred and clear of the close mark, which
  // reaches 20 pixels in from the right edge.
  painter.drawText(bar.adjusted(36, 0, -36, 0), Qt::AlignCenter, window.windowTitle());
  const QPointF mark(bar.right() - 16.0, bar.center().y() + 0.5);
  painter.setPen(QPen(QColor(80, 86, 96), 1.6, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(mark + QPointF(-4, -4), mark + QPointF(4, 4));
  painter.drawLine(mark + QPointF(-4, 4), mark + QPointF(4, -4));
  painter.drawPixmap(QRect(kBorder, kBorder + kTitle, size.width(), size.height()), client);
  painter.end();
  return image;
}

bool TShot::Save(QWidget& window, std::string_view name) const {
  const QString path = Out.filePath(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) + ".png");
  if (!Framed(window).save(path, "PNG")) {
    std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  testsupport::WriteFileBytes(path, bytes);
}

} // namespace screenshots

namespace {

using screenshots::TScene;

std::vector<TScene> AllScenes() {
  std::vector<TScene> scenes = screenshots::PatcherScenes();
  for (TScene& scene : screenshots::RemoverScenes()) scenes.push_back(std::move(scene));
  return scenes;
}

int Usage() {
  std::fprintf(stderr, "usage: screenshots --out FOLDER [SCENE...]\n       screenshots --list\n");
  return 64;
}

// One scene in a scratch folder of its own, at a path that is the same on every run.
bool RenderScene(const TScene& scene, const QDir& out) {
  QDir scratch(QDir(QDir::tempPath()).filePath(QStringLiteral("kestrun-screenshots/") + scene.Name));
  // Clears what an interrupted run may have left, since the path is fixed.
  scratch.removeRecursively();
  if (!scratch.mkpath(QStringLiteral("."))) return false;
  bool rendered = false;
  try {
    // The TShot lives until Render returns, so a scene's objects may hold references to it
    // meanwhile. A std::exception leaves rendered false and fails just this scene.
    rendered = scene.Render({std::filesystem::path(scratch.path().toStdString()), out});
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "screenshots: %s: %s\n", scene.Name, failure.what());
  }
  scratch.removeRecursively();
  return rendered;
}

} // namespace

int main(int argc, char** argv) {
  // Has to come before QApplication, which picks its platform plugin when constructed; a value
  // already set is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The log's start line shows this moment instead of the clock's.
  qputenv("SOURCE_DATE_EPOCH", "1781100000");
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

  const std::vector<TScene> scenes = AllScenes();
  const QStringList arguments = QApplication::arguments().mid(1);
  if (arguments == QStringList{QStringLiteral("--list")}) {
    for (const TScene& scene : scenes) std::printf("%-24s %s\n", scene.Name, scene.Shows);
    return 0;
  }
  if (arguments.size() < 2 || arguments[0] != QStringLiteral("--out")) return Usage();
  const QDir out(arguments[1]);
  const QStringList wanted = arguments.mid(2);
  for (const QString& name : wanted) {
    if (std::none_of(scenes.begin(), scenes.end(), [&](const TScene& s) { return name == QLatin1String(s.Name); })) {
      std::fprintf(stderr, "screenshots: no scene named %s (see --list)\n", qPrintable(name));
      return 64;
    }
  }
  if (!QDir().mkpath(out.path())) {
    std::fprintf(stderr, "screenshots: cannot create %s\n", qPrintable(out.path()));
    return 1;
  }
  int failures = 0;
  for (const TScene& scene : scenes) {
    // Pictures follow the order of the scene list, not of the arguments, and a name given twice is
    // rendered once.
    if (!wanted.isEmpty() && !wanted.contains(QLatin1String(scene.Name))) continue;
    if (!RenderScene(scene, out)) {
      std::fprintf(stderr, "screenshots: scene %s failed\n", scene.Name);
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
