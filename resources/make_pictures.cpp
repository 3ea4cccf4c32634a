// Draws Pellora's pictures and its hand cursor as PNG files, keyed by number.
// Build and run it with resources/make_pictures.sh; the PNGs it writes are
// committed and compiled in through resources/pictures.qrc.
//
// One style throughout: soft vertical gradients, a dark slate outline, round
// joins, and a small set of colours. The recurring "widget" emblem is a
// rounded tile holding a gauge.
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>
#include <QTextStream>
#include <cmath>
#include <functional>
#include <vector>

namespace {

// Palette.
const QColor kInk(0x2b, 0x38, 0x4a);
// Each Top/Bottom pair gives the two stops of a Vertical gradient for one family of shapes.
const QColor kBlueTop(0x5a, 0xa6, 0xf0), kBlueBottom(0x1f, 0x63, 0xb5);
const QColor kTealTop(0x4f, 0xd1, 0xbc), kTealBottom(0x17, 0x8f, 0x86);
const QColor kAmberTop(0xfb, 0xd3, 0x6b), kAmberBottom(0xe3, 0x9b, 0x1c);
const QColor kGreenTop(0x6c, 0xd3, 0x7a), kGreenBottom(0x27, 0x8e, 0x42);
const QColor kRedTop(0xf4, 0x74, 0x6b), kRedBottom(0xc2, 0x35, 0x2e);
const QColor kPurpleTop(0xae, 0x8c, 0xf0), kPurpleBottom(0x6a, 0x45, 0xc2);
const QColor kOrangeTop(0xff, 0xb0, 0x5e), kOrangeBottom(0xe0, 0x6c, 0x1b);
const QColor kPaperTop(0xfe, 0xfe, 0xfd), kPaperBottom(0xe4, 0xe9, 0xf0);
// Never pure white where white is made transparent or a picture is its own mask.
const QColor kNearWhite(0xf7, 0xfa, 0xfe);

// The premultiplied ARGB format starts fully transparent unless a fill is given. Pictures drawn on
// white pass Qt::white here.
QImage Blank(int w, int h, QColor fill = Qt::transparent) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(fill);
  return image;
}

// The gradient runs from r's top edge to its bottom edge, so colour changes only with y. It is in
// the painter's current coordinates, so r must match the shape being filled, also under a
// transform.
QLinearGradient Vertical(const QRectF& r, QColor top, QColor bottom) {
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  return g;
}

// Round joins and caps keep small icons free of sharp corners at path vertices.
QPen Outline(double width = 1.3, QColor color = kInk) {
  QPen pen(color, width);
  pen.setJoinStyle(Qt::RoundJoin);
  pen.setCapStyle(Qt::RoundCap);
  return pen;
}

// Every picture calls this first. Without antialiasing the fractional .5 coordinates used
// throughout would not land on pixel centres.
void Setup(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
}

// A soft highlight over the upper half of a shape.
void Gloss(QPainter& p, const QPainterPath& shape, double alpha = 0.35) {
  // The highlight fades from white at alpha·255 at the top of the bounding box to clear at its
  // vertical centre. With alpha 0.35 the top is 89 of 255.
  const QRectF r = shape.boundingRect();
  QLinearGradient g(r.topLeft(), QPointF(r.left(), r.center().y()));
  g.setColorAt(0, QColor(255, 255, 255, int(255 * alpha)));
  g.setColorAt(1, QColor(255, 255, 255, 0));
  // The clip keeps the gloss inside curved shapes. save/restore stops it from leaking into later
  // drawing.
  p.save();
  p.setClipPath(shape);
  p.fillRect(QRectF(r.left(), r.top(), r.width(), r.height() / 2), g);
  p.restore();
}

// The widget emblem: a rounded tile holding a gauge with a needle.
void WidgetTile(QPainter& p, const QRectF& r, QColor top = kTealTop, QColor bottom = kTealBottom,
                double outline = 1.3) {
  // The corner radius is 24% of the width, so a 15-wide tile gets 3.6 and a 104-wide one about 25.
  const double radius = r.width() * 0.24;
  QPainterPath tile;
  tile.addRoundedRect(r, radius, radius);
  p.setPen(Outline(outline));
  p.setBrush(Vertical(r, top, bottom));
  p.drawPath(tile);
  Gloss(p, tile);
  // The gauge sits 4% of the height below the centre, with a radius of 30% of the width.
  const QPointF c = r.center() + QPointF(0, r.height() * 0.04);
  const double g = r.width() * 0.30;
  p.setPen(Qt::NoPen);
  p.setBrush(kNearWhite);
  p.drawEllipse(c, g, g);
  // Stroke widths scale with the tile but never drop below 1 px, so 15-wide tiles still show the
  // arc and needle.
  QPen arc(bottom.darker(115), std::max(1.0, r.width() * 0.07));
  arc.setCapStyle(Qt::RoundCap);
  p.setPen(arc);
  p.setBrush(Qt::NoBrush);
  const QRectF ring(c.x() - g * 0.72, c.y() - g * 0.72, g * 1.44, g * 1.44);
  // Qt arc angles are in sixteenths of a degree. The arc starts at 200° and sweeps 220° clockwise,
  // ending at -20°, which leaves a gap at the bottom.
  p.drawArc(ring, 200 * 16, -220 * 16);
  QPen needle(kInk, std::max(1.0, r.width() * 0.075));
  needle.setCapStyle(Qt::RoundCap);
  p.setPen(needle);
  // y grows downward, so the negative y offset points the needle up and to the right.
  p.drawLine(c, c + QPointF(g * 0.55, -g * 0.45));
  p.setPen(Qt::NoPen);
  p.setBrush(kInk);
  p.drawEllipse(c, r.width() * 0.06, r.width() * 0.06);
}

// A round badge in a corner, holding a symbol.
void Badge(QPainter& p, QPointF centre, double radius, QColor top, QColor bottom,
           const std::function<void(QPainter&, QPointF, double)>& symbol) {
  // The symbol is drawn last with the badge's centre and radius, so its sizes follow the badge.
  const QRectF r(centre.x() - radius, centre.y() - radius, radius * 2, radius * 2);
  QPainterPath circle;
  circle.addEllipse(r);
  p.setPen(Outline(1.2));
  p.setBrush(Vertical(r, top, bottom));
  p.drawPath(circle);
  Gloss(p, circle, 0.3);
  symbol(p, centre, radius);
}

void PlusSymbol(QPainter& p, QPointF c, double r) {
  // The stroke is 36% of the radius and each arm reaches half the radius, so a radius-8 badge gets
  // a 2.9-px-thick plus 8 px across.
  QPen pen(kNearWhite, r * 0.36);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  p.drawLine(c + QPointF(-r * 0.5, 0), c + QPointF(r * 0.5, 0));
  p.drawLine(c + QPointF(0, -r * 0.5), c + QPointF(0, r * 0.5));
}

void MinusSymbol(QPainter& p, QPointF c, double r) {
  QPen pen(kNearWhite, r * 0.36);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  // The bar is slightly longer than the plus's arms, at 52% of the radius on each side.
  p.drawLine(c + QPointF(-r * 0.52, 0), c + QPointF(r * 0.52, 0));
}

// An arrow pointing along the given angle (degrees, 0 = right, 90 = up).
void ArrowSymbol(QPainter& p, QPointF c, double r, double angle) {
  p.save();
  p.translate(c);
  // Qt's y points down, so a positive rotate turns clockwise. Negating the angle makes 90 point up
  // and -90 point down.
  p.rotate(-angle);
  QPen pen(kNearWhite, r * 0.32);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // The shaft stops just short of the head's tip at 0.5r, so its round cap hides under the head.
  p.drawLine(QPointF(-r * 0.5, 0), QPointF(r * 0.48, 0));
  QPainterPath head;
  head.moveTo(r * 0.08, -r * 0.42);
  head.lineTo(r * 0.5, 0);
  head.lineTo(r * 0.08, r * 0.42);
  p.drawPath(head);
  // restore undoes the translation and rotation for the badge's caller.
  p.restore();
}

// A folder, open at the front when asked.
void Folder(QPainter& p, const QRectF& r) {
  // The tab is 38% of the width and 16% of the height. The back outline rounds each corner with a
  // 2-px quad curve.
  const double tabW = r.width() * 0.38, tabH = r.height() * 0.16;
  QPainterPath back;
  back.moveTo(r.left(), r.top() + tabH + 2);
  back.quadTo(r.left(), r.top() + tabH, r.left() + 2, r.top() + tabH);
  back.lineTo(r.left() + 2, r.top() + 2);
  back.quadTo(r.left() + 2, r.top(), r.left() + 4, r.top());
  back.lineTo(r.left() + tabW - 2, r.top());
  back.lineTo(r.left() + tabW + 2, r.top() + tabH);
  back.lineTo(r.right() - 2, r.top() + tabH);
  back.quadTo(r.right(), r.top() + tabH, r.right(), r.top() + tabH + 2);
  back.lineTo(r.right(), r.bottom() - 2);
  back.quadTo(r.right(), r.bottom(), r.right() - 2, r.bottom());
  back.lineTo(r.left() + 2, r.bottom());
  back.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - 2);
  back.closeSubpath();
  p.setPen(Outline());
  p.setBrush(Vertical(r, kAmberTop.darker(108), kAmberBottom.darker(110)));
  p.drawPath(back);
  // The front flap.
  const QRectF front(r.left(), r.top() + tabH + r.height() * 0.14, r.width(), r.height() * 0.70 - tabH + 1);
  QPainterPath flap;
  // The flap is stretched so its bottom meets r's bottom. For height 21 at top 7.5 it starts at
  // 13.8 and its bottom moves from 26.14 to 28.5.
  flap.addRoundedRect(front.adjusted(0, 0, 0, r.bottom() - front.bottom()), 2.2, 2.2);
  p.setBrush(Vertical(front, kAmberTop, kAmberBottom));
  p.drawPath(flap);
  Gloss(p, flap, 0.45);
}

// A sheet of paper with a folded corner, with text lines when asked.
void Page(QPainter& p, const QRectF& r, bool lines) {
  // The folded corner cuts 32% of the width off the top-right.
  const double fold = r.width() * 0.32;
  QPainterPath sheet;
  sheet.moveTo(r.left() + 1.5, r.top());
  sheet.lineTo(r.right() - fold, r.top());
  sheet.lineTo(r.right(), r.top() + fold);
  sheet.lineTo(r.right(), r.bottom() - 1.5);
  sheet.quadTo(r.right(), r.bottom(), r.right() - 1.5, r.bottom());
  sheet.lineTo(r.left() + 1.5, r.bottom());
  sheet.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - 1.5);
  sheet.lineTo(r.left(), r.top() + 1.5);
  sheet.quadTo(r.left(), r.top(), r.left() + 1.5, r.top());
  p.setPen(Outline());
  p.setBrush(Vertical(r, kPaperTop, kPaperBottom));
  p.drawPath(sheet);
  QPainterPath corner;
  corner.moveTo(r.right() - fold, r.top());
  corner.lineTo(r.right() - fold, r.top() + fold - 1.5);
  corner.quadTo(r.right() - fold, r.top() + fold, r.right() - fold + 1.5, r.top() + fold);
  corner.lineTo(r.right(), r.top() + fold);
  // The corner is filled while the pen is still the outline, so the fold gets the same dark edge
  // as the sheet.
  p.setBrush(QColor(0xcf, 0xd8, 0xe3));
  p.drawPath(corner);
  if (lines) {
    QPen pen(QColor(0x8d, 0xa2, 0xba), 1.4);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const double left = r.left() + r.width() * 0.2;
    for (int i = 0; i < 4; ++i) {
      // The four lines fall at 42%, 56%, 70% and 84% of the height. The last ends 42% of the width
      // from the right edge, which makes it shorter.
      const double y = r.top() + r.height() * (0.42 + 0.14 * i);
      const double right = r.right() - r.width() * (i == 3 ? 0.42 : 0.2);
      p.drawLine(QPointF(left, y), QPointF(right, y));
    }
  }
}

// A magic wand from a to b with a star at its tip.
void Star(QPainter& p, QPointF c, double outer, double inner, QColor fill) {
  QPainterPath star;
  // Ten vertices 36° apart alternate between the outer and inner radius. The first is at -π/2,
  // which is straight up because y grows downward.
  for (int i = 0; i < 10; ++i) {
    const double radius = i % 2 == 0 ? outer : inner;
    const double a = -M_PI / 2 + i * M_PI / 5;
    const QPointF pt = c + QPointF(std::cos(a) * radius, std::sin(a) * radius);
    if (i == 0) star.moveTo(pt);
    else star.lineTo(pt);
  }
  star.closeSubpath();
  p.setPen(Outline(1.0));
  p.setBrush(fill);
  p.drawPath(star);
}

void Wand(QPainter& p, QPointF from, QPointF to, double width) {
  const QLineF line(from, to);
  p.save();
  p.translate(from);
  // After translating to from and undoing the line's angle, the wand lies along +x from 0 to its
  // length.
  p.rotate(-line.angle());
  const double len = line.length();
  QPainterPath stick;
  stick.addRoundedRect(QRectF(0, -width / 2, len, width), width / 2, width / 2);
  p.setPen(Outline(1.1));
  p.setBrush(QColor(0x3a, 0x3f, 0x4a));
  p.drawPath(stick);
  p.setPen(Qt::NoPen);
  p.setBrush(kNearWhite);
  // The white band covers the last 28% of the stick and is inset 0.6 so the dark outline shows
  // around it.
  p.drawRoundedRect(QRectF(len * 0.72, -width / 2 + 0.6, len * 0.28 - 0.6, width - 1.2), width / 3, width / 3);
  p.restore();
}

void Sparkle(QPainter& p, QPointF c, double r, QColor color) {
  // The pen is 35% of the arm length but at least 1 px.
  QPen pen(color, std::max(1.0, r * 0.35));
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  p.drawLine(c + QPointF(-r, 0), c + QPointF(r, 0));
  p.drawLine(c + QPointF(0, -r), c + QPointF(0, r));
}

// A hammer, head up-left, handle to the lower right.
void Hammer(QPainter& p, QPointF head, double scale) {
  p.save();
  p.translate(head);
  p.rotate(40);
  // In model units the handle runs 17 along +y from the origin and the head block spans x -8 to
  // 8.5 across it. The whole is then turned 40° and scaled.
  p.scale(scale, scale);
  QPainterPath handle;
  handle.addRoundedRect(QRectF(-1.6, 0, 3.2, 17), 1.6, 1.6);
  p.setPen(Outline(1.1));
  p.setBrush(Vertical(QRectF(-2, 0, 4, 17), QColor(0xd9, 0x9a, 0x5b), QColor(0x9c, 0x5c, 0x25)));
  p.drawPath(handle);
  QPainterPath block;
  block.moveTo(-7, -3.5);
  block.lineTo(5, -3.5);
  block.quadTo(8, -3.5, 8.5, -1.5);
  block.lineTo(8.5, 1.5);
  block.quadTo(8, 3.5, 5, 3.5);
  block.lineTo(-7, 3.5);
  block.lineTo(-8, 2.2);
  block.lineTo(-8, -2.2);
  block.closeSubpath();
  p.setBrush(Vertical(QRectF(-8, -3.5, 16.5, 7), QColor(0xb8, 0xc3, 0xcf), QColor(0x5f, 0x6c, 0x7c)));
  p.drawPath(block);
  p.restore();
}

// A globe with meridians and parallels.
void Globe(QPainter& p, QPointF c, double r) {
  const QRectF box(c.x() - r, c.y() - r, r * 2, r * 2);
  // The light centre sits up-left of the middle and the gradient reaches 1.5r, so the lower right
  // stays darkest.
  QRadialGradient sea(c + QPointF(-r * 0.35, -r * 0.4), r * 1.5);
  sea.setColorAt(0, kBlueTop.lighter(115));
  sea.setColorAt(1, kBlueBottom);
  QPainterPath ball;
  ball.addEllipse(box);
  p.setPen(Outline());
  p.setBrush(sea);
  p.drawPath(ball);
  p.save();
  // The grid is clipped to the ball, so the lines may overshoot its rim.
  p.setClipPath(ball);
  QPen grid(QColor(0xe8, 0xf3, 0xff, 200), 1.1);
  p.setPen(grid);
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRectF(c.x() - r * 0.45, c.y() - r, r * 0.9, r * 2));
  p.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
  for (double f : {-0.5, 0.0, 0.5}) {
    const double y = c.y() + f * r;
    // Each parallel's half-length is the circle's chord, sqrt(1 − f²)·r. For f = 0.5 that is
    // 0.866r, so the line meets the rim. max(0, …) keeps the root defined.
    const double half = std::sqrt(std::max(0.0, 1 - f * f)) * r;
    p.drawLine(QPointF(c.x() - half, y), QPointF(c.x() + half, y));
  }
  p.restore();
  Gloss(p, ball, 0.3);
}

// A mask: dark where the icon is drawn, white elsewhere.
QImage MaskOf(const QImage& icon) {
  QImage mask(icon.size(), QImage::Format_RGB32);
  for (int y = 0; y < icon.height(); ++y)
    for (int x = 0; x < icon.width(); ++x) {
      // v is the inverse of the alpha: opaque pixels become black (0), clear ones white (255), and
      // alpha 128 becomes grey 127.
      const int v = 255 - qAlpha(icon.pixel(x, y));
      mask.setPixel(x, y, qRgb(v, v, v));
    }
  return mask;
}

// ---------------------------------------------------------------------------
// The pictures.

QImage LoadWidgetIcon() {  // 200
  QImage img = Blank(32, 32);
  QPainter p(&img);
  Setup(p);
  // The folder is drawn first, then the tile over its back, then the flap again over the tile.
  Folder(p, QRectF(2.5, 7.5, 27, 21));
  WidgetTile(p, QRectF(11.5, 2.5, 15, 15), kBlueTop, kBlueBottom, 1.2);
  // The flap again, in front of the tile, so the tile sits inside.
  const QRectF front(2.5, 7.5 + 21 * 0.16 + 21 * 0.14 + 3, 27, 21 * 0.70 - 21 * 0.16 - 2);
  QPainterPath flap;
  flap.addRoundedRect(QRectF(front.left(), front.top(), front.width(), 28.5 - front.top()), 2.2, 2.2);
  p.setPen(Outline());
  p.setBrush(Vertical(front, kAmberTop, kAmberBottom));
  p.drawPath(flap);
  Gloss(p, flap, 0.45);
  return img;
}

QImage SaveWidgetIcon() {  // 203
  QImage img = Blank(32, 32);
  QPainter p(&img);
  Setup(p);
  WidgetTile(p, QRectF(2.5, 2.5, 22, 22));
  // The badge overlaps the tile's lower-right corner, and -90 makes its arrow point down.
  Badge(p, QPointF(23.5, 23.5), 7.2, kGreenTop, kGreenBottom,
        [](QPainter& q, QPointF c, double r) { ArrowSymbol(q, c, r, -90); });
  return img;
}

QImage WizardIcon() {  // 207
  QImage img = Blank(32, 32);
  QPainter p(&img);
  Setup(p);
  WidgetTile(p, QRectF(2.5, 9.5, 20, 20), kPurpleTop, kPurpleBottom);
  Wand(p, QPointF(13, 22), QPointF(27, 6), 3.6);
  // The star is centred almost on the wand's end at (27, 6), so the wand seems to hold it.
  Star(p, QPointF(26.5, 6.0), 5.2, 2.3, QColor(0xff, 0xd2, 0x4a));
  Sparkle(p, QPointF(20.5, 3.0), 1.8, QColor(0xf2, 0xa9, 0x1e));
  Sparkle(p, QPointF(29.5, 14.0), 1.6, QColor(0xf2, 0xa9, 0x1e));
  return img;
}

QImage ManagerIcon() {  // 202
  QImage img = Blank(32, 32);
  QPainter p(&img);
  Setup(p);
  QPainterPath card;
  card.addRoundedRect(QRectF(1.5, 2.5, 29, 27), 5, 5);
  p.setPen(Outline());
  p.setBrush(Vertical(card.boundingRect(), QColor(0xee, 0xf2, 0xf7), QColor(0xc9, 0xd3, 0xdf)));
  p.drawPath(card);
  const QColor tops[] = {kBlueTop, kTealTop, kOrangeTop, kPurpleTop};
  const QColor bottoms[] = {kBlueBottom, kTealBottom, kOrangeBottom, kPurpleBottom};
  for (int i = 0; i < 4; ++i) {
    // i % 2 picks the column and i / 2 the row, giving tiles at x 5 or 16.5 and y 6 or 17.
    const QRectF r(5 + (i % 2) * 11.5, 6 + (i / 2) * 11, 10, 9.5);
    QPainterPath tile;
    tile.addRoundedRect(r, 2.6, 2.6);
    p.setPen(Outline(1.0));
    p.setBrush(Vertical(r, tops[i], bottoms[i]));
    p.drawPath(tile);
    Gloss(p, tile, 0.4);
  }
  return img;
}

// The picture is also its own mask, so kNearWhite and tinted fills take the place of pure white.
QImage BackgroundMakerIcon() {  // 212, also its own mask: no pure white
  QImage img = Blank(32, 32);
  QPainter p(&img);
  Setup(p);
  QPainterPath shadow;
  // The shadow is the panel's shape moved 2.5 right and 2.5 down, drawn first so the panel covers
  // most of it.
  shadow.addRoundedRect(QRectF(5, 7, 24, 20), 6, 6);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x4a, 0x55, 0x66, 150));
  p.drawPath(shadow);
  QPainterPath panel;
  panel.addRoundedRect(QRectF(2.5, 4.5, 23, 19), 6, 6);
  p.setPen(Outline(1.6, QColor(0x1f, 0x63, 0xb5)));
  p.setBrush(Vertical(panel.boundingRect(), QColor(0xd6, 0xe8, 0xfb), QColor(0x9f, 0xc6, 0xee)));
  p.drawPath(panel);
  // A brush laying down colour.
  p.save();
  // The brush is modelled along +y from (26, 3) and turned 45°: handle over 0..14, ferrule over
  // 13..16, bristles from 16 to a point at 22.5.
  p.translate(26, 3);
  p.rotate(45);
  QPainterPath handle;
  handle.addRoundedRect(QRectF(-1.7, 0, 3.4, 14), 1.7, 1.7);
  p.setPen(Outline(1.0));
  p.setBrush(Vertical(QRectF(-2, 0, 4, 14), kOrangeTop, kOrangeBottom));
  p.drawPath(handle);
  p.setBrush(QColor(0xa8, 0xb4, 0xc2));
  p.drawRect(QRectF(-2.2, 13, 4.4, 3));
  QPainterPath bristles;
  bristles.moveTo(-2.2, 16);
  bristles.lineTo(2.2, 16);
  bristles.quadTo(2.6, 20, 0, 22.5);
  bristles.quadTo(-2.6, 20, -2.2, 16);
  p.setBrush(kTealBottom);
  p.drawPath(bristles);
  p.restore();
  return img;
}

QImage PreviewIcon() {  // 204
  QImage img = Blank(32, 32);
  QPainter p(&img);
  Setup(p);
  // The globe nearly fills the canvas, and the badge is drawn after it so it overlaps the globe's
  // lower right.
  Globe(p, QPointF(15, 15), 12.5);
  Badge(p, QPointF(24, 24), 6.6, kOrangeTop, kOrangeBottom, [](QPainter& q, QPointF c, double r) {
    QPainterPath play;
    play.moveTo(c + QPointF(-r * 0.3, -r * 0.45));
    play.lineTo(c + QPointF(r * 0.5, 0));
    play.lineTo(c + QPointF(-r * 0.3, r * 0.45));
    play.closeSubpath();
    q.setPen(Qt::NoPen);
    q.setBrush(kNearWhite);
    q.drawPath(play);
  });
  return img;
}

QImage BuildIcon() {  // 210
  QImage img = Blank(32, 32);
  QPainter p(&img);
  Setup(p);
  WidgetTile(p, QRectF(2.5, 9.5, 20, 20));
  // The hammer is placed above the tile's upper right, and the two strokes are drawn to its right.
  Hammer(p, QPointF(19, 8.5), 1.0);
  // Two strokes where the hammer strikes.
  QPen strike(QColor(0xf2, 0xa9, 0x1e), 1.6);
  strike.setCapStyle(Qt::RoundCap);
  p.setPen(strike);
  p.drawLine(QPointF(25.5, 17.5), QPointF(29, 16));
  p.drawLine(QPointF(25.5, 20.5), QPointF(29, 21.5));
  return img;
}

QImage HelpIcon() {  // 177
  QImage img = Blank(32, 32);
  QPainter p(&img);
  Setup(p);
  QPainterPath circle;
  circle.addEllipse(QRectF(2.5, 2.5, 27, 27));
  p.setPen(Outline());
  p.setBrush(Vertical(circle.boundingRect(), kBlueTop, kBlueBottom));
  p.drawPath(circle);
  Gloss(p, circle, 0.35);
  // The font is asked for by family name. If that family is missing, Qt's font matching picks
  // another.
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setBold(true);
  font.setPixelSize(20);
  p.setFont(font);
  p.setPen(kNearWhite);
  // The text box is 0.5 lower than the circle so the mark looks centred.
  p.drawText(QRectF(2.5, 3, 27, 27), Qt::AlignCenter, QStringLiteral("?"));
  return img;
}

QImage FolderUpIcon() {  // 189
  QImage img = Blank(32, 32);
  QPainter p(&img);
  Setup(p);
  Folder(p, QRectF(1.5, 5.5, 25, 20));
  Badge(p, QPointF(23, 22.5), 8, kBlueTop, kBlueBottom,
        [](QPainter& q, QPointF c, double r) { ArrowSymbol(q, c, r, 90); });
  return img;
}

QImage FolderAddIcon() {  // 190
  QImage img = Blank(32, 32);
  QPainter p(&img);
  Setup(p);
  Folder(p, QRectF(1.5, 5.5, 25, 20));
  Badge(p, QPointF(23, 22.5), 8, kGreenTop, kGreenBottom, PlusSymbol);
  return img;
}

QImage PageAddIcon() {  // 191
  QImage img = Blank(32, 32);
  QPainter p(&img);
  Setup(p);
  Page(p, QRectF(4.5, 1.5, 19, 25), false);
  Badge(p, QPointF(23, 22.5), 8, kGreenTop, kGreenBottom, PlusSymbol);
  return img;
}

QImage AddExistingIcon() {  // 192
  QImage img = Blank(32, 32);
  QPainter p(&img);
  Setup(p);
  Page(p, QRectF(4.5, 1.5, 19, 25), true);
  Badge(p, QPointF(23, 22.5), 8, kBlueTop, kBlueBottom, PlusSymbol);
  return img;
}

QImage RemoveIcon() {  // 211
  QImage img = Blank(32, 32);
  QPainter p(&img);
  Setup(p);
  // A radius of 12.5 around (16, 16) makes the badge nearly fill the 32-px canvas.
  Badge(p, QPointF(16, 16), 12.5, kRedTop, kRedBottom, MinusSymbol);
  return img;
}

QImage AssistantArrow(bool right) {  // 168, 169
  QImage img = Blank(24, 24);
  QPainter p(&img);
  Setup(p);
  Badge(p, QPointF(12, 12), 10.5, kBlueTop, kBlueBottom, [right](QPainter& q, QPointF c, double r) {
    QPen pen(kNearWhite, r * 0.3);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    q.setPen(pen);
    q.setBrush(Qt::NoBrush);
    // s flips the chevron across its vertical axis, so right points it at +x and left at -x.
    const double s = right ? 1 : -1;
    QPainterPath chevron;
    chevron.moveTo(c + QPointF(-s * r * 0.2, -r * 0.45));
    chevron.lineTo(c + QPointF(s * r * 0.25, 0));
    chevron.lineTo(c + QPointF(-s * r * 0.2, r * 0.45));
    q.drawPath(chevron);
  });
  return img;
}

QImage AssistantBackdrop() {  // 170, drawn on white; white is made transparent
  // It fills the assistant's 32-pixel icon canvas: drawn on a 128 grid at a
  // quarter of the size, with strokes thick enough to survive the scaling.
  QImage img = Blank(32, 32, Qt::white);
  QPainter p(&img);
  Setup(p);
  // At a quarter scale the 128-unit drawing fills the 32-px canvas, and a 9-unit ray pen becomes
  // 2.25 px.
  p.scale(0.25, 0.25);
  // A light bulb with rays.
  const QPointF c(64, 54);
  QPen ray(kAmberBottom, 9);
  ray.setCapStyle(Qt::RoundCap);
  p.setPen(ray);
  // Seven rays from π to 2π in steps of π/6. With y downward their sines are negative or zero, so
  // they fan over the upper half, from 40 to 50 units out.
  for (int i = 0; i < 7; ++i) {
    const double a = M_PI + i * M_PI / 6;
    p.drawLine(c + QPointF(std::cos(a) * 40, std::sin(a) * 40), c + QPointF(std::cos(a) * 50, std::sin(a) * 50));
  }
  QPainterPath bulb;
  bulb.moveTo(48, 84);
  bulb.cubicTo(48, 72, 34, 66, 34, 50);
  bulb.cubicTo(34, 33, 47, 22, 64, 22);
  bulb.cubicTo(81, 22, 94, 33, 94, 50);
  bulb.cubicTo(94, 66, 80, 72, 80, 84);
  bulb.closeSubpath();
  p.setPen(Outline(6));
  QRadialGradient glow(QPointF(56, 42), 46);
  glow.setColorAt(0, QColor(0xff, 0xf4, 0xc2));
  glow.setColorAt(1, kAmberTop);
  p.setBrush(glow);
  p.drawPath(bulb);
  Gloss(p, bulb, 0.5);
  // One gradient spans all three base bands, so they shade as one part. Each band is narrower than
  // the one above.
  p.setBrush(Vertical(QRectF(48, 86, 32, 20), QColor(0xb8, 0xc3, 0xcf), QColor(0x5f, 0x6c, 0x7c)));
  p.drawRoundedRect(QRectF(48, 86, 32, 8), 3, 3);
  p.drawRoundedRect(QRectF(50, 96, 28, 8), 3, 3);
  p.drawRoundedRect(QRectF(56, 106, 16, 6), 3, 3);
  return img;
}

QImage ApplicationIcon() {  // 214, drawn on white; white is made transparent
  QImage img = Blank(128, 128, Qt::white);
  QPainter p(&img);
  Setup(p);
  QPainterPath shadow;
  // The shadow is the tile's shape shifted 4 right and 8 down, at a low alpha.
  shadow.addRoundedRect(QRectF(14, 18, 104, 104), 26, 26);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x55, 0x60, 0x70, 90));
  p.drawPath(shadow);
  WidgetTile(p, QRectF(10, 10, 104, 104), kTealTop, kBlueBottom, 3);
  // A pencil across the corner: the editor.
  p.save();
  // The pencil is modelled upright around the origin and turned 45° at (86, 70): body from -30 to
  // 14, wood tip to 30, a dark lead over its last 6 units, an eraser above at -38.
  p.translate(86, 70);
  p.rotate(45);
  QPainterPath body;
  body.addRoundedRect(QRectF(-7, -30, 14, 44), 3, 3);
  p.setPen(Outline(2.5));
  p.setBrush(Vertical(QRectF(-7, -30, 14, 44), kOrangeTop, kOrangeBottom));
  p.drawPath(body);
  QPainterPath tip;
  tip.moveTo(-7, 14);
  tip.lineTo(7, 14);
  tip.lineTo(0, 30);
  tip.closeSubpath();
  p.setBrush(QColor(0xf0, 0xd5, 0xa8));
  p.drawPath(tip);
  p.setBrush(kInk);
  QPainterPath lead;
  lead.moveTo(-2.6, 24);
  lead.lineTo(2.6, 24);
  lead.lineTo(0, 30);
  lead.closeSubpath();
  p.drawPath(lead);
  p.setBrush(QColor(0xe8, 0x8a, 0x9a));
  p.drawRoundedRect(QRectF(-7, -38, 14, 9), 3, 3);
  p.restore();
  return img;
}

QImage WelcomePicture() {  // 187, 261 x 327
  QImage img = Blank(261, 327);
  QPainter p(&img);
  Setup(p);
  // The widget at the centre, on a soft shadow.
  p.save();
  // The shadow is a 70-radius disc squashed to 22% of its height, about 15 high, centred on the
  // tile's bottom edge at y 160–162.
  p.translate(130, 162);
  p.scale(1.0, 0.22);
  QRadialGradient shade(QPointF(0, 0), 70);
  shade.setColorAt(0, QColor(0x30, 0x40, 0x55, 60));
  shade.setColorAt(1, QColor(0x30, 0x40, 0x55, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(shade);
  p.drawEllipse(QPointF(0, 0), 70, 70);
  p.restore();
  WidgetTile(p, QRectF(70, 40, 120, 120), kTealTop, kBlueBottom, 2.6);

  // Three steps around it: create, manage, modify.
  const QPointF create(46, 236), manage(130, 282), modify(214, 236);
  QPen flow(QColor(0x7d, 0x8f, 0xa6), 2.4, Qt::DashLine);
  flow.setCapStyle(Qt::RoundCap);
  // arrowTo draws a dashed quadratic curve and then a solid head, so the head is never broken by a
  // dash gap.
  auto arrowTo = [&](QPointF from, QPointF ctrl, QPointF to) {
    QPainterPath path(from);
    path.quadTo(ctrl, to);
    p.setPen(flow);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    const QLineF tail(ctrl, to);
    // The head follows the curve's end tangent, ctrl to to. Its two 9-px wings sit 2.6 rad, about
    // 149°, either side of that direction.
    const double a = std::atan2(tail.dy(), tail.dx());
    QPainterPath head;
    head.moveTo(to + QPointF(std::cos(a + 2.6) * 9, std::sin(a + 2.6) * 9));
    head.lineTo(to);
    head.lineTo(to + QPointF(std::cos(a - 2.6) * 9, std::sin(a - 2.6) * 9));
    QPen solid(QColor(0x7d, 0x8f, 0xa6), 2.4);
    solid.setCapStyle(Qt::RoundCap);
    solid.setJoinStyle(Qt::RoundJoin);
    p.setPen(solid);
    p.drawPath(head);
  };
  // The four arrows lead create → manage → modify → up to the tile → back down to create.
  arrowTo(QPointF(66, 264), QPointF(80, 290), QPointF(100, 288));
  arrowTo(QPointF(160, 288), QPointF(182, 290), QPointF(196, 264));
  arrowTo(QPointF(206, 206), QPointF(200, 180), QPointF(190, 164));
  arrowTo(QPointF(70, 164), QPointF(58, 180), QPointF(52, 206));

  // Each step is a 24-radius disc with its symbol drawn on top in the same painter.
  auto step = [&](QPointF c, QColor top, QColor bottom, const std::function<void(QPainter&, QPointF)>& symbol) {
    QPainterPath disc;
    disc.addEllipse(c, 24, 24);
    p.setPen(Outline(2));
    p.setBrush(Vertical(disc.boundingRect(), top, bottom));
    p.drawPath(disc);
    Gloss(p, disc, 0.35);
    symbol(p, c);
  };
  step(create, kPurpleTop, kPurpleBottom, [&](QPainter& q, QPointF c) {
    Wand(q, c + QPointF(-10, 10), c + QPointF(9, -9), 5);
    Star(q, c + QPointF(9, -9), 7, 3, QColor(0xff, 0xd2, 0x4a));
  });
  step(manage, kBlueTop, kBlueBottom, [&](QPainter& q, QPointF c) {
    for (int i = 0; i < 4; ++i) {
      // The 11-px squares sit on a 13-px pitch in a 2 by 2 grid, leaving 2-px gaps.
      const QRectF r(c.x() - 12 + (i % 2) * 13, c.y() - 12 + (i / 2) * 13, 11, 11);
      q.setPen(Outline(1.2));
      q.setBrush(i == 0 ? kTealTop : i == 1 ? kOrangeTop : i == 2 ? kPurpleTop : kNearWhite);
      q.drawRoundedRect(r, 3, 3);
    }
  });
  step(modify, kOrangeTop, kOrangeBottom, [&](QPainter& q, QPointF c) {
    q.save();
    q.translate(c);
    q.rotate(45);
    q.setPen(Outline(1.5));
    q.setBrush(kNearWhite);
    q.drawRoundedRect(QRectF(-4.5, -15, 9, 22), 2, 2);
    QPainterPath tip;
    tip.moveTo(-4.5, 7);
    tip.lineTo(4.5, 7);
    tip.lineTo(0, 15);
    tip.closeSubpath();
    q.setBrush(QColor(0xf0, 0xd5, 0xa8));
    q.drawPath(tip);
    q.restore();
  });
  return img;
}

// ---------------------------------------------------------------------------
// The support folder's defaults for new widgets: a front background and an
// icon, each over a soft drop shadow (50% opacity, straight down).

// A shadow of shape: its silhouette in black at the given opacity, moved down
// by offset and softened by a few box-blur passes of the given radius.
QImage DropShadow(QSize size, const QPainterPath& shape, double offset, int radius, double opacity) {
  QImage shadow = Blank(size.width(), size.height());
  {
    QPainter p(&shadow);
    Setup(p);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, int(255 * opacity)));
    // The silhouette is drawn straight down by offset, so the shadow never shifts sideways.
    p.translate(0, offset);
    p.drawPath(shape);
  }
  const int w = shadow.width(), h = shadow.height();
  // Alpha is copied to plain ints so the blur can average without premultiplied rounding.
  std::vector<int> alpha(size_t(w * h)), next(size_t(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) alpha[size_t(y * w + x)] = qAlpha(shadow.pixel(x, y));
  // Three passes of a separable box blur, horizontal into next and vertical back into alpha,
  // approximate a Gaussian.
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int sum = 0, n = 0;
        for (int d = -radius; d <= radius; ++d)
          if (x + d >= 0 && x + d < w) sum += alpha[size_t(y * w + x + d)], ++n;
        // Integer division rounds each average down.
        next[size_t(y * w + x)] = sum / n;
      }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int sum = 0, n = 0;
        for (int d = -radius; d <= radius; ++d)
          if (y + d >= 0 && y + d < h) sum += next[size_t((y + d) * w + x)], ++n;
        alpha[size_t(y * w + x)] = sum / n;
      }
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) shadow.setPixel(x, y, qPremultiply(qRgba(0, 0, 0, alpha[size_t(y * w + x)])));
  return shadow;
}

// 240 x 140: the new widget's face. The starting style sheet places the text
// across the middle and the info button near the bottom-right corner.
QImage SupportDefault() {
  QImage img = Blank(240, 140);
  // Half-pixel coordinates put the 2-px outline on whole pixels.
  const QRectF panel(10.5, 6.5, 219, 119);
  QPainterPath shape;
  shape.addRoundedRect(panel, 16, 16);
  {
    QPainter p(&img);
    p.drawImage(0, 0, DropShadow(img.size(), shape, 4, 3, 0.5));
  }
  QPainter p(&img);
  Setup(p);
  p.setPen(Outline(2));
  p.setBrush(Vertical(panel, kTealTop, kBlueBottom));
  p.drawPath(shape);
  Gloss(p, shape, 0.3);
  // A faint inner rule, as on the emblem's tile.
  p.setPen(QPen(QColor(255, 255, 255, 70), 1.2));
  p.setBrush(Qt::NoBrush);
  // An inset of 4 with radius 12 (16 − 4) keeps the rule concentric with the panel's corners.
  p.drawRoundedRect(panel.adjusted(4, 4, -4, -4), 12, 12);
  return img;
}

// 75 x 75: the widget bar's icon, the emblem over its shadow.
QImage SupportIcon() {
  QImage img = Blank(75, 75);
  const QRectF tile(8.5, 6.5, 58, 58);
  QPainterPath shape;
  // The radius matches WidgetTile's 24% of the width, so the shadow has the tile's outline.
  shape.addRoundedRect(tile, tile.width() * 0.24, tile.width() * 0.24);
  {
    QPainter p(&img);
    // The same one-painter-at-a-time rule applies here, with a 3-px drop and a 2-px blur radius.
    p.drawImage(0, 0, DropShadow(img.size(), shape, 3, 2, 0.5));
  }
  QPainter p(&img);
  Setup(p);
  WidgetTile(p, tile, kTealTop, kBlueBottom, 1.8);
  return img;
}

QImage HandCursor(QPoint* hotSpot) {  // cursor 168
  QImage img = Blank(32, 32);
  QPainter p(&img);
  Setup(p);
  QPainterPath hand;
  // Index finger up, the other fingers curled, the thumb to the left.
  hand.moveTo(11, 3.5);
  // The path starts at the index fingertip and runs across the curled knuckles, down the palm,
  // around the thumb and back up.
  hand.cubicTo(11, 1.5, 14.5, 1.5, 14.5, 3.5);
  hand.lineTo(14.5, 12);
  hand.cubicTo(14.5, 10, 18, 10, 18, 12);
  hand.lineTo(18, 13.5);
  hand.cubicTo(18, 11.5, 21.5, 11.5, 21.5, 13.5);
  hand.lineTo(21.5, 15);
  hand.cubicTo(21.5, 13, 25, 13, 25, 15);
  hand.lineTo(25, 21);
  hand.cubicTo(25, 25, 23, 28, 20, 29.5);
  hand.lineTo(13, 29.5);
  hand.cubicTo(11, 27, 8, 23, 5.5, 19.5);
  hand.cubicTo(4, 17.5, 6.5, 15, 8.5, 16.8);
  hand.lineTo(11, 19);
  hand.closeSubpath();
  // Only black and white are used, with the transparent background around them.
  p.setPen(Outline(1.4, Qt::black));
  p.setBrush(Qt::white);
  p.drawPath(hand);
  QPen crease(Qt::black, 1.0);
  crease.setCapStyle(Qt::RoundCap);
  p.setPen(crease);
  // The two creases mark where the curled fingers meet.
  p.drawLine(QPointF(18, 13.5), QPointF(18, 18));
  p.drawLine(QPointF(21.5, 15), QPointF(21.5, 18.5));
  *hotSpot = QPoint(12, 2);
  return img;
}

bool Save(const QImage& image, const QString& path) {
  // Failure is reported to stderr and returned, so one failed write does not stop the rest.
  if (!image.save(path, "PNG")) {
    QTextStream(stderr) << "cannot write " << path << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  // The first argument is the output root, "." when absent. Pictures go to pictures/ and the
  // cursor to cursors/ beneath it.
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  QDir().mkpath(out + QStringLiteral("/pictures"));
  QDir().mkpath(out + QStringLiteral("/cursors"));
  auto picture = [&](int number) { return out + QStringLiteral("/pictures/%1.png").arg(number); };

  bool ok = true;
  // The icon and its mask are saved under two different numbers, the icon number first.
  auto iconWithMask = [&](int icon, int mask, const QImage& image) {
    // Save comes before && ok, so every file is still written after an earlier failure, while ok
    // stays false once any write fails.
    ok = Save(image, picture(icon)) && ok;
    ok = Save(MaskOf(image), picture(mask)) && ok;
  };
  ok = Save(AssistantArrow(true), picture(168)) && ok;
  ok = Save(AssistantArrow(false), picture(169)) && ok;
  ok = Save(AssistantBackdrop(), picture(170)) && ok;
  iconWithMask(177, 186, HelpIcon());
  ok = Save(WelcomePicture(), picture(187)) && ok;
  ok = Save(FolderUpIcon(), picture(189)) && ok;
  ok = Save(FolderAddIcon(), picture(190)) && ok;
  ok = Save(PageAddIcon(), picture(191)) && ok;
  ok = Save(AddExistingIcon(), picture(192)) && ok;
  iconWithMask(203, 199, SaveWidgetIcon());
  iconWithMask(200, 205, LoadWidgetIcon());
  iconWithMask(204, 201, PreviewIcon());
  iconWithMask(202, 206, ManagerIcon());
  iconWithMask(207, 208, WizardIcon());
  iconWithMask(210, 209, BuildIcon());
  ok = Save(RemoveIcon(), picture(211)) && ok;
  ok = Save(BackgroundMakerIcon(), picture(212)) && ok;
  ok = Save(ApplicationIcon(), picture(214)) && ok;

  QPoint hot;
  QImage cursor = HandCursor(&hot);
  // The hot spot is stored as a PNG text entry "HotSpot" with the value "x,y", here "12,2".
  cursor.setText(QStringLiteral("HotSpot"), QStringLiteral("%1,%2").arg(hot.x()).arg(hot.y()));
  ok = Save(cursor, out + QStringLiteral("/cursors/168.png")) && ok;

  // The support folder's defaults, when its place is given.
  if (argc > 2) {
    const QString support = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(support);
    ok = Save(SupportDefault(), support + QStringLiteral("/Default.png")) && ok;
    ok = Save(SupportIcon(), support + QStringLiteral("/Icon.png")) && ok;
  }
  // The exit code is 1 when any write failed.
  return ok ? 0 : 1;
}
