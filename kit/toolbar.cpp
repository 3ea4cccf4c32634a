/*
 * Draws and drives the toolbar's widgets. Buttons paint a masked icon and a caption, and emit
 * Action when a left click completes on them. The end cap pops up a menu of the buttons hidden for
 * lack of room. The controller gathers its direct child items, checks that they are numbered 1 to
 * N and lays them out. InitWithView must succeed first, because it sets started_, which gates
 * Resized and resizeEvent. Layout places items left to right from kMargin and sizes the flexible
 * space. It hides every item from the first one that crosses the end cap's column onward, and
 * hands the hidden buttons to the end cap.
 */
#include "kit/toolbar.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QImage>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "kit/controls.h"
#include "platform/messages.h"

namespace platform {

namespace {

constexpr int kMargin = 8;       // before the first item
constexpr int kIconSize = 32;
constexpr int kCaptionPad = 12;  // around a caption
constexpr int kMinButtonWidth = 44;

QFont CaptionFont() { return SystemFont(11); }

// Keeps the icon's pixels where the mask is not white; a mask drawn over
// nothing (transparent) hides the pixel too.
QPixmap ApplyMask(const QPixmap& icon, const QPixmap& mask) {
  // A null icon is returned as it is, and a null mask leaves the icon unmasked.
  if (icon.isNull() || mask.isNull()) return icon;
  QImage out = icon.toImage().convertToFormat(QImage::Format_ARGB32);
  // The mask is stretched to the icon's size so that the rows line up; a 16x16 mask over a 32x32
  // icon covers 2x2 icon pixels per mask pixel.
  const QImage m = mask.toImage().convertToFormat(QImage::Format_ARGB32).scaled(out.size());
  for (int y = 0; y < out.height(); ++y) {
    auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
    const auto* k = reinterpret_cast<const QRgb*>(m.constScanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      // A mask pixel counts as drawn only when it has some alpha and its RGB is not pure white:
      // 0xFF000000 is drawn, while 0xFFFFFFFF and any fully transparent pixel are not. Icon pixels
      // under undrawn mask pixels become fully transparent.
      const bool drawn = qAlpha(k[x]) > 0 && (k[x] & 0x00FFFFFFu) != 0x00FFFFFFu;
      if (!drawn) o[x] = 0;
    }
  }
  return QPixmap::fromImage(out);
}

// A caption for a menu entry: "&" stays a character, not a mnemonic.
QString MenuText(const QString& caption) {
  QString text = caption;
  // QMenu reads "&" as a mnemonic marker, so doubling it shows "R&D" as written instead of
  // underlining the D.
  return text.replace(u'&', QStringLiteral("&&"));
}

}  // namespace

// ---------------------------------------------------------------------------

ESToolbarButton::ESToolbarButton(QWidget* parent) : ESToolbarItem(parent) {
  setFont(CaptionFont());
  setAttribute(Qt::WA_Hover);
}

void ESToolbarButton::SetupButton(int index, const QPixmap& icon, const QPixmap& mask,
                                  const QString& caption, const QString& helpTag) {
  itemIndex = index;
  icon_ = icon;
  mask_ = mask;
  // The masked picture is computed once here and is what paintEvent and the end cap's menu show,
  // while Icon() keeps the raw icon that InitWithView checks.
  drawn_ = ApplyMask(icon, mask);
  caption_ = caption;
  setToolTip(helpTag);
  update();
}

int ESToolbarButton::LayoutWidth(int view) const {
  // In icon-only mode (1) every button is 44 px wide whatever its caption. Otherwise the width is
  // the caption's advance plus 12, never below 44: a 20 px caption gives 44 and a 50 px caption
  // gives 62.
  const int text = fontMetrics().horizontalAdvance(caption_) + kCaptionPad;
  if (view == 1) return kIconSize + kCaptionPad;
  return std::max(kMinButtonWidth, text);
}

void ESToolbarButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto* bar = qobject_cast<ESToolbarController*>(parentWidget());
  // A button without a controller as its parent paints as in mode 0.
  const int view = bar ? bar->View() : 0;
  // Shading appears only on enabled buttons, and it is darker while the button is pressed than
  // while it is hovered.
  if (isEnabled() && (pressed_ || hovered_)) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, pressed_ ? 46 : 16));
    p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
  }
  int textTop = 2;
  // Text-only mode (2), or a button with no masked icon, draws no icon, and the caption then
  // starts at y 2.
  if (view != 2 && !drawn_.isNull()) {
    QPixmap shown = drawn_.scaled(kIconSize, kIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // SourceAtop darkens only the pixels the icon already has, so its transparent areas stay
    // clear.
    if (pressed_) {
      QPainter dark(&shown);
      dark.setCompositionMode(QPainter::CompositionMode_SourceAtop);
      dark.fillRect(shown.rect(), QColor(0, 0, 0, 70));
    }
    p.setOpacity(isEnabled() ? 1.0 : 0.35);
    p.drawPixmap((width() - shown.width()) / 2, 4, shown);
    p.setOpacity(1.0);
    // The caption sits 1 px below the 32 px icon drawn at y 4, that is at y 37.
    textTop = 4 + kIconSize + 1;
  }
  if (view != 1) {
    p.setPen(isEnabled() ? QColor(0x22, 0x26, 0x2b) : QColor(0x22, 0x26, 0x2b, 90));
    // Drawn as written: no mnemonic, so "&" shows.
    p.drawText(QRect(0, textTop, width(), height() - textTop), Qt::AlignHCenter | Qt::AlignTop, caption_);
  }
}

void ESToolbarButton::mousePressEvent(QMouseEvent* event) {
  // Ignored presses go on to the parent widget.
  if (event->button() != Qt::LeftButton) return event->ignore();
  pressed_ = true;
  update();
}

void ESToolbarButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return event->ignore();
  const bool wasPressed = pressed_;
  pressed_ = false;
  update();
  // Action fires only when the press began on this button, the release lands inside it and the
  // button is still enabled; dragging off before releasing cancels the click.
  if (wasPressed && rect().contains(event->position().toPoint()) && isEnabled()) emit Action();
}

void ESToolbarButton::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void ESToolbarButton::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

// ---------------------------------------------------------------------------

ESToolbarEndcap::ESToolbarEndcap(QWidget* parent) : ESToolbarItem(parent) {
  setToolTip(QString());
}

void ESToolbarEndcap::SetHidden(const QList<ESToolbarButton*>& buttons) {
  // The buttons are held as QPointers, so any destroyed before the menu is built are skipped.
  hidden_.clear();
  for (ESToolbarButton* b : buttons) hidden_.append(b);
}

void ESToolbarEndcap::ShowMenu() {
  // The menu is created once, parented to the end cap, and is rebuilt from the current hidden list
  // on each showing.
  if (!menu_) {
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("EndcapMenu"));
  }
  menu_->clear();
  for (const QPointer<ESToolbarButton>& b : hidden_) {
    if (!b) continue;
    QAction* a = menu_->addAction(QIcon(b->DrawnIcon()), MenuText(b->Caption()));
    a->setObjectName(b->objectName());
    // Using the button as the connection's context drops the connection when the button is
    // destroyed; the captured QPointer guards the call as well.
    connect(a, &QAction::triggered, b.data(), [button = b] {
      if (button) button->Push();
    });
  }
  // When every hidden button is gone, nothing pops up.
  if (menu_->isEmpty()) return;
  // The menu opens just below the end cap's bottom-left corner.
  menu_->popup(mapToGlobal(QPoint(0, height())));
}

void ESToolbarEndcap::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(isEnabled() ? QColor(0x33, 0x38, 0x40) : QColor(0x33, 0x38, 0x40, 90), 1.6);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  // Two chevrons, 8 px tall and 5 px apart, are centred on the icon row at y 20.
  const double cy = 4 + kIconSize / 2.0;
  for (double x0 : {3.5, 8.5}) {
    QPainterPath chevron;
    chevron.moveTo(x0, cy - 4);
    chevron.lineTo(x0 + 3.5, cy);
    chevron.lineTo(x0, cy + 4);
    p.drawPath(chevron);
  }
}

void ESToolbarEndcap::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return event->ignore();
  if (isEnabled()) ShowMenu();
}

// ---------------------------------------------------------------------------

ESToolbarController::ESToolbarController(QWidget* parent) : QWidget(parent) {}

int ESToolbarController::HeightOf(int view) {
  // The view is clamped, so values below 0 give 57 and values above 2 give 21.
  static const int heights[] = {57, 41, 21};
  return heights[std::clamp(view, 0, 2)];
}

bool ESToolbarController::Refuse(const QString& why) {
  // Refuse returns false so that callers can write return Refuse(...); quit() only asks the event
  // loop to exit.
  started_ = false;
  MsgBox(QStringLiteral("The toolbar cannot start: %1").arg(why));
  QCoreApplication::quit();
  return false;
}

bool ESToolbarController::InitWithView(int view) {
  view_ = std::clamp(view, 0, 2);
  // Each call starts over, finding the items and the end cap again among direct children, so
  // rerunning it from the view menu picks up the current children.
  items_.clear();
  endcap_ = nullptr;
  QList<ESToolbarItem*> found = findChildren<ESToolbarItem*>(Qt::FindDirectChildrenOnly);
  QList<ESToolbarItem*> indexed;
  for (ESToolbarItem* item : found) {
    // The end cap takes no index; when there are several, the last one found is kept.
    if (auto* cap = qobject_cast<ESToolbarEndcap*>(item)) {
      endcap_ = cap;
      continue;
    }
    // Only buttons must have an icon; other items pass this check.
    if (auto* button = qobject_cast<ESToolbarButton*>(item); button && button->Icon().isNull())
      return Refuse(QStringLiteral("the button \"%1\" has no icon.").arg(button->objectName()));
    indexed.append(item);
  }
  // stable_sort keeps child order among equal indices, but any duplicate index then fails the
  // numbering check below.
  std::stable_sort(indexed.begin(), indexed.end(),
                   [](ESToolbarItem* a, ESToolbarItem* b) { return a->itemIndex < b->itemIndex; });
  // After sorting, the indices must be exactly 1..N: {1,2,4} fails at the third place and {1,1,2}
  // fails at the second.
  for (int i = 0; i < indexed.size(); ++i)
    if (indexed[i]->itemIndex != i + 1)
      return Refuse(QStringLiteral("its items are not numbered 1 to %1.").arg(indexed.size()));
  // The check only requires that some direct child is an end cap.
  if (!endcap_) return Refuse(QStringLiteral("its last place does not hold the end cap."));
  for (ESToolbarItem* item : indexed) items_.append(item);
  started_ = true;
  // Layout(true) asks the flexible space's GetSubWidth for its width; later layouts work the width
  // out themselves.
  Layout(true);
  setEnabled(true);
  return true;
}

void ESToolbarController::Resized() {
  if (started_) Layout(false);
}

void ESToolbarController::resizeEvent(QResizeEvent*) {
  // layingOut_ stops re-entry when Layout's own resize triggers this event, and a change of height
  // alone does not lay the items out again.
  if (started_ && !layingOut_ && width() != laidOutWidth_) Layout(false);
}

QList<ESToolbarButton*> ESToolbarController::HiddenButtons() const {
  QList<ESToolbarButton*> hidden;
  for (const auto& item : items_)
    if (auto* b = qobject_cast<ESToolbarButton*>(item.data()); b && b->isHidden()) hidden.append(b);
  return hidden;
}

void ESToolbarController::Layout(bool askSpace) {
  // The flag stays set for the whole pass so that resize() below cannot re-enter through
  // resizeEvent.
  layingOut_ = true;
  const int height = HeightOf(view_);
  if (this->height() != height) resize(width(), height);
  // Items are 4 px shorter than the bar and placed at y 2, which leaves 2 px above and below them.
  const int itemHeight = height - 4;
  const int capWidth = ESToolbarEndcap::kWidth;
  if (endcap_) endcap_->resize(capWidth, itemHeight);

  // Buttons take their widths first: the space's handler reads them.
  for (const auto& item : items_)
    if (auto* b = qobject_cast<ESToolbarButton*>(item.data())) b->resize(b->LayoutWidth(view_), itemHeight);

  // Whenever the width differs from the last layout, the kit itself gives
  // the space the room left after the items behind it.
  const bool widthChanged = width() != laidOutWidth_;
  int x = kMargin;
  for (int i = 0; i < items_.size(); ++i) {
    ESToolbarItem* item = items_[i];
    if (!item) continue;
    if (auto* space = qobject_cast<ESToolbarFlexibleSpace*>(item)) {
      if (askSpace) {
        // A space with no callback gets width 0.
        spaceWidth_ = space->GetSubWidth ? space->GetSubWidth() : 0;
      } else if (widthChanged) {
        // The room behind the space is the end cap plus every later item. At width 600 with the
        // space at x 200 and 150 px of items behind it, the space gets 600-16-150-200 = 234; a
        // negative result clamps to 0. If neither branch runs, the last width is kept.
        int behind = capWidth;
        for (int j = i + 1; j < items_.size(); ++j)
          if (items_[j]) behind += items_[j]->width();
        spaceWidth_ = std::max(0, width() - behind - x);
      }
      space->setGeometry(x, 2, std::max(0, spaceWidth_), itemHeight);
      x += std::max(0, spaceWidth_);
      continue;
    }
    item->move(x, 2);
    x += item->width();
  }

  // Items that do not fit are hidden from the right end.
  QList<ESToolbarButton*> hidden;
  bool fits = true;
  for (const auto& item : items_) {
    if (!item) continue;
    // Once an item's right edge passes width()-16, fits stays false, so that item and every one
    // after it is hidden even if a later one would fit. Hidden non-button items never appear in
    // the end cap's menu.
    fits = fits && item->geometry().right() + 1 <= width() - capWidth;
    item->setVisible(fits);
    if (!fits)
      if (auto* b = qobject_cast<ESToolbarButton*>(item.data())) hidden.append(b);
  }
  if (endcap_) {
    endcap_->SetHidden(hidden);
    endcap_->move(width() - capWidth, 2);
    // The end cap is shown only while at least one button is hidden.
    endcap_->setVisible(!hidden.isEmpty());
  }
  // The recorded width lets resizeEvent and the next Layout tell whether the width really changed.
  laidOutWidth_ = width();
  layingOut_ = false;
  update();
}

void ESToolbarController::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QLinearGradient shade(0, 0, 0, height());
  shade.setColorAt(0, QColor(0xf7, 0xf8, 0xfa));
  shade.setColorAt(1, QColor(0xe2, 0xe5, 0xea));
  p.fillRect(rect(), shade);
  p.setPen(QColor(0xb9, 0xbe, 0xc6));
  p.drawLine(0, height() - 1, width(), height() - 1);
}

void ESToolbarController::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  // The event is accepted even when the menu is off, so it never reaches the parent.
  if (!showCM) return;
  if (!viewMenu_) {
    viewMenu_ = new QMenu(this);
    viewMenu_->setObjectName(QStringLiteral("ToolbarViewMenu"));
    // In menu text "&&" shows as a single "&".
    const QString modes[] = {QStringLiteral("Icon && Text"), QStringLiteral("Icon Only"), QStringLiteral("Text Only")};
    for (int mode = 0; mode < 3; ++mode)
      connect(viewMenu_->addAction(modes[mode]), &QAction::triggered, this, [this, mode] {
        // Choosing a mode reruns the whole start-up, including its checks, and ViewChanged is
        // emitted whatever InitWithView returns.
        InitWithView(mode);
        emit ViewChanged(mode);
      });
    viewMenu_->addSeparator();
    connect(viewMenu_->addAction(QStringLiteral("Hide Toolbar")), &QAction::triggered, this, [this] {
      hide();
      emit ToolbarHidden();
    });
  }
  viewMenu_->popup(event->globalPos());
}

}  // namespace platform
