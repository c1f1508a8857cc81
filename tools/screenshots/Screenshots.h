#pragma once

// The pieces every scene of the screenshot tool shares: where pictures go, the scratch folder a scene
// may fill, and one frame that shows a window's caption as a desktop would.

#include <QDir>
#include <QImage>
#include <QString>

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

class QWidget;

namespace screenshots {

// Where a scene works: `Scratch` is a folder of its own at a fixed path (pictures that show a path
// show the same one on every run), `Out` the folder the pictures go to.
struct TShot {
  std::filesystem::path Scratch;
  QDir Out;

  // Frames `window` and saves it as Out/name.png; false (with a line on stderr) when it cannot.
  bool Save(QWidget& window, std::string_view name) const;
};

struct TScene {
  const char* Name;
  const char* Shows;
  std::function<bool(const TShot&)> Render;
};

// Lets pending paint and layout events run, so a grab shows the window as laid out.
void Settle();
// A window's picture inside a plain frame with its caption and a close mark.
QImage Framed(QWidget& window);

// Writes `bytes` to `path`, creating its folders.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

std::vector<TScene> PatcherScenes();
std::vector<TScene> RemoverScenes();

} // namespace screenshots
