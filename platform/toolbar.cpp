/*
 * Toolbar buttons draw a scaled icon over a centred caption and emit Action on a left click
 * released inside them. The controller takes its height from a view number and lays its direct
 * child items out in one row, ordered by itemIndex, with end caps hidden.
 */
#include "platform/toolbar.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace platform {

ESToolbarButton::ESToolbarButton(QWidget* parent) : ESToolbarItem(parent) {}

void ESToolbarButton::SetupButton(int index, const QPixmap& icon, const QPixmap& mask,
                                  const QString& caption, const QString& helpTag) {
  itemIndex = index;
  icon_ = icon;
  mask_ = mask;
  caption_ = caption;
  setToolTip(helpTag);
  update();
}

void ESToolbarButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The icon is scaled into a 32 by 32 box, centred across the width and 2 px from the top. The
  // caption fills the band from y 36 down.
  if (!icon_.isNull()) p.drawPixmap((width() - 32) / 2, 2, icon_.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  p.drawText(QRect(0, 36, width(), height() - 36), Qt::AlignHCenter | Qt::AlignTop, caption_);
}

void ESToolbarButton::mouseReleaseEvent(QMouseEvent* event) {
  // Testing the release point means a press that is dragged off the button ends without an action.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && isEnabled())
    emit Action();
}

ESToolbarController::ESToolbarController(QWidget* parent) : QWidget(parent) {}

void ESToolbarController::InitWithView(int view) {
  view_ = view;
  const int heights[] = {57, 41, 21};
  // A view outside 0..2 is clamped, so 5 gives the text-only height of 21.
  resize(width(), heights[std::clamp(view, 0, 2)]);
  Resized();
  setEnabled(true);
}

void ESToolbarController::Resized() {
  QList<ESToolbarItem*> items = findChildren<ESToolbarItem*>(Qt::FindDirectChildrenOnly);
  // Non-endcaps sort before endcaps, then by itemIndex. The stable sort keeps child order among
  // equal indices.
  std::stable_sort(items.begin(), items.end(), [](ESToolbarItem* a, ESToolbarItem* b) {
    const bool capA = qobject_cast<ESToolbarEndcap*>(a) != nullptr;
    const bool capB = qobject_cast<ESToolbarEndcap*>(b) != nullptr;
    if (capA != capB) return capB;
    return a->itemIndex < b->itemIndex;
  });
  int x = 8;
  for (ESToolbarItem* item : items) {
    if (qobject_cast<ESToolbarEndcap*>(item)) { item->hide(); continue; }
    int w = 72;
    // A flexible space with no GetSubWidth set takes no width at all.
    if (auto* space = qobject_cast<ESToolbarFlexibleSpace*>(item)) w = space->GetSubWidth ? space->GetSubWidth() : 0;
    item->setGeometry(x, 2, w, height() - 4);
    item->show();
    x += w;
  }
}

}  // namespace platform
