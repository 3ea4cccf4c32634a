#pragma once
// The widget background: a rounded, bordered rectangle over a soft shadow on
// a clear ground, drawn as one picture whose alpha channel carries the
// transparency. Plain logic: no window, so tests and benchmarks call it alone.
#include <QColor>
#include <QImage>

namespace background {

struct BoxSettings {
  int width = 300;        // the picture's width
  int height = 300;       // the picture's height
  int roundness = 50;     // corner size, 0 to 100 (the corners' diameter)
  int opacity = 50;       // the outline's opacity in percent, 0 to 100
  QColor fill = QColor(0x99, 0x66, 0x33);
  QColor border = QColor(0x00, 0x00, 0x00);
  int borderWidth = 3;    // the outline's width in pixels
};

// Draws the picture (ARGB32, not premultiplied): seven grey shadow layers,
// the rectangle (size width - 10 by height - 20, 5 pixels inside the left,
// top and right edges), its outline the band of the border width just inside
// its edge at the outline's opacity over what lies beneath, the fill inside
// that band (never under the outline), then every pure white pixel made
// clear. A null image when the picture cannot be made (an empty size, or one
// too large to allocate). A shape with no size draws nothing.
QImage DrawBox(const BoxSettings& settings);

}  // namespace background
