#include "background/drawbox.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace background {
namespace {

// A rounded rectangle on whole pixels, its corners quarter circles.
struct RoundRect {
  int left = 0, top = 0, width = 0, height = 0;
  double radius = 0;

  bool Empty() const { return width <= 0 || height <= 0; }

  // The pixels [from, to) of row y whose centres lie inside; false when none.
  bool Span(int y, int* from, int* to) const {
    if (Empty()) return false;
    const double yc = y + 0.5;
    if (yc < top || yc > top + height) return false;
    const double r = std::min({radius, width / 2.0, height / 2.0});
    double dy = 0;
    if (yc < top + r) dy = top + r - yc;
    else if (yc > top + height - r) dy = yc - (top + height - r);
    const double inset = dy > 0 ? r - std::sqrt(std::max(0.0, r * r - dy * dy)) : 0.0;
    *from = static_cast<int>(std::ceil(left + inset - 0.5));
    *to = static_cast<int>(std::floor(left + width - inset - 0.5)) + 1;
    return *from < *to;
  }
};

// A shape of that size centred on (cx, cy); the odd half pixel goes right
// and down, so every layer's top edge lies on the same row.
RoundRect Centred(int cx, int cy, int width, int height, double radius) {
  return RoundRect{cx - width / 2, cy - height / 2, width, height, radius};
}

QRgb Opaque(const QColor& c) { return qRgba(c.red(), c.green(), c.blue(), 255); }

// Source over: the outline's colour at its opacity over what lies beneath.
// Over an opaque pixel this is the plain mix of the two colours.
QRgb Over(QRgb under, QRgb colour, double t) {
  const double ua = qAlpha(under);
  const double a = 255.0 * t + ua * (1.0 - t);
  if (a <= 0) return under;
  auto mix = [&](int c, int u) { return static_cast<int>(std::lround((c * 255.0 * t + u * ua * (1.0 - t)) / a)); };
  return qRgba(mix(qRed(colour), qRed(under)), mix(qGreen(colour), qGreen(under)),
               mix(qBlue(colour), qBlue(under)), static_cast<int>(std::lround(a)));
}

}  // namespace

QImage DrawBox(const BoxSettings& s) {
  if (s.width <= 0 || s.height <= 0) return QImage();
  QImage picture(s.width, s.height, QImage::Format_ARGB32);
  if (picture.isNull()) return QImage();

  const int W = s.width;
  const int H = s.height;
  const double radius = std::clamp(s.roundness, 0, 100) / 2.0;
  const double t = std::clamp(s.opacity, 0, 100) / 100.0;
  const int bw = std::max(0, s.borderWidth);

  // Every shape shares one horizontal centre.
  const int cx = static_cast<int>((W - 10) / 2.0 + 5);
  const int shapeWidth = W - 10;

  // Seven shadow layers, each shorter, darker and more opaque than the one
  // before; the grey and the opacity come in steps of 15.
  struct Layer {
    RoundRect shape;
    QRgb colour;
  };
  std::vector<Layer> layers;
  for (int i = 11; i <= 17; ++i) {
    const int layerHeight = (H - 1) - i;
    const int grey = 280 - 15 * i;
    const int alpha = 255 - (300 - 15 * i);
    const int cy = static_cast<int>(layerHeight / 2.0 + 5);
    layers.push_back({Centred(cx, cy, shapeWidth, layerHeight, radius), qRgba(grey, grey, grey, alpha)});
  }

  const int shapeHeight = H - 20;
  const RoundRect main = Centred(cx, static_cast<int>(shapeHeight / 2.0 + 5), shapeWidth, shapeHeight, radius);
  const double mainRadius = std::min({radius, shapeWidth / 2.0, shapeHeight / 2.0});
  // The outline is the band of its width just inside the rectangle's edge,
  // following the rounded corners inward about the same centres; the fill
  // covers only what lies inside that band. Nothing is drawn beyond the
  // rectangle, and no fill lies under the outline, so a partly opaque outline
  // stays partly clear across its whole width over what lies beneath (the
  // shadow). At opacity 0 the band is still outline, only invisible.
  RoundRect inner = main;
  if (!main.Empty() && bw > 0)
    inner = RoundRect{main.left + bw, main.top + bw, main.width - 2 * bw, main.height - 2 * bw,
                      std::max(0.0, mainRadius - bw)};
  const QRgb fill = Opaque(s.fill);
  const QRgb border = Opaque(s.border);

  auto clip = [W](int* from, int* to) {
    *from = std::max(*from, 0);
    *to = std::min(*to, W);
    return *from < *to;
  };

  // One scan line at a time, all shapes in drawing order, then the
  // white-to-clear rule: a row stays in the cache while it is built.
  for (int y = 0; y < H; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
    std::fill(row, row + W, qRgba(0, 0, 0, 0));
    int from, to;
    for (const Layer& layer : layers)
      if (layer.shape.Span(y, &from, &to) && clip(&from, &to)) std::fill(row + from, row + to, layer.colour);
    if (main.Span(y, &from, &to) && clip(&from, &to)) {
      int fillFrom = to, fillTo = to;
      if (inner.Span(y, &fillFrom, &fillTo)) {
        fillFrom = std::max(fillFrom, from);
        fillTo = std::min(fillTo, to);
      }
      if (fillFrom >= fillTo) fillFrom = fillTo = to;
      // The band: the rectangle's span less the fill's, over the shadow.
      if (t > 0)
        for (int x = from; x < to; ++x) {
          if (x == fillFrom) x = fillTo;
          if (x >= to) break;
          row[x] = Over(row[x], border, t);
        }
      std::fill(row + fillFrom, row + fillTo, fill);
    }
    for (int x = 0; x < W; ++x)
      if ((row[x] & 0x00FFFFFFu) == 0x00FFFFFFu) row[x] = qRgba(255, 255, 255, 0);
  }
  return picture;
}

}  // namespace background
