/*
 * Converts lengths in twips to pixels of the primary screen. The screen is asked anew on each
 * call, and the ratio is rounded to whole twips before the length is divided by it.
 */
#include "remover/controls/ScreenUnits.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace unweave {

namespace {

constexpr double kTwipsPerInch = 1440.0;
constexpr double kFallbackDpi = 96.0;

double LogicalDpi(bool horizontal) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return kFallbackDpi;
  const double dpi = horizontal ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY();
  return dpi > 0 ? dpi : kFallbackDpi;
}

// Whole twips per pixel, as the screens of the instruction files' authors report them (at least 1).
int32_t TwipsPerPixel(bool horizontal) {
  // At 96 dpi this is 1440 / 96 = 15, at 144 dpi 10. Above 2880 dpi it would round to 0, which
  // ToPixels must not divide by.
  const auto twips = static_cast<int32_t>(std::lround(kTwipsPerInch / LogicalDpi(horizontal)));
  return twips > 0 ? twips : 1;
}

int ToPixels(int64_t twips, int32_t twipsPerPixel) {
  return static_cast<int>(std::llround(static_cast<double>(twips) / twipsPerPixel));
}

} // namespace

int32_t ScreenTwipsPerPixelX() { return TwipsPerPixel(true); }
int32_t ScreenTwipsPerPixelY() { return TwipsPerPixel(false); }
int TwipsToPixelsX(int64_t twips) { return ToPixels(twips, ScreenTwipsPerPixelX()); }
int TwipsToPixelsY(int64_t twips) { return ToPixels(twips, ScreenTwipsPerPixelY()); }

} // namespace unweave
