#pragma once

// Twips and pixels on this screen: 1440 twips per inch, the screen's logical dots per inch (96 gives 15 twips
// per pixel).

#include <cstdint>

namespace unweave {

// Twips per pixel of the primary screen, horizontally (15 at 96 dpi); 15 when there is no screen.
int32_t ScreenTwipsPerPixelX();
// Twips per pixel of the primary screen, vertically.
int32_t ScreenTwipsPerPixelY();

// Whole pixels for a horizontal / vertical length in twips (rounded to the nearest).
int TwipsToPixelsX(int64_t twips);
int TwipsToPixelsY(int64_t twips);

} // namespace unweave
