#pragma once
// The toolbar kit: a controller that lays out ordered items (buttons with
// icon, mask, caption and tooltip, a flexible space, an end cap) from left to
// right by their index. Items that do not fit are hidden from the right end,
// and the end cap then offers them in its menu.
#include <QList>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace platform {

class ESToolbarItem : public QWidget {
  Q_OBJECT
 public:
  explicit ESToolbarItem(QWidget* parent = nullptr) : QWidget(parent) {}
  int itemIndex = 0;
};

class ESToolbarButton : public ESToolbarItem {
  Q_OBJECT
 public:
  explicit ESToolbarButton(QWidget* parent = nullptr);
  // Stores the icon with its mask (dark mask pixels mark the drawn ones),
  // the caption (shown as written, "&" included), the tooltip and the index.
  void SetupButton(int index, const QPixmap& icon, const QPixmap& mask, const QString& caption,
                   const QString& helpTag);
  QPixmap Icon() const { return icon_; }
  QPixmap Mask() const { return mask_; }
  // The icon as drawn: its pixels where the mask is not white.
  QPixmap DrawnIcon() const { return drawn_; }
  QString Caption() const { return caption_; }
  QString HelpTag() const { return toolTip(); }
  // The width the button takes in a display mode.
  int LayoutWidth(int view) const;
  // Runs the button's action as a click does.
  void Push() { emit Action(); }

 signals:
  void Action();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QPixmap icon_, mask_, drawn_;
  QString caption_;
  bool pressed_ = false;
  bool hovered_ = false;
};

class ESToolbarFlexibleSpace : public ESToolbarItem {
  Q_OBJECT
 public:
  using ESToolbarItem::ESToolbarItem;
  // Asked for the space's width whenever the items are laid out for a mode.
  std::function<int()> GetSubWidth;
};

class ESToolbarEndcap : public ESToolbarItem {
  Q_OBJECT
 public:
  explicit ESToolbarEndcap(QWidget* parent = nullptr);
  static constexpr int kWidth = 16;
  // Pops up the menu of the hidden buttons; choosing one runs its action.
  void ShowMenu();
  // The menu while it is shown or was last shown (nullptr before).
  QMenu* Menu() const { return menu_; }
  void SetHidden(const QList<ESToolbarButton*>& buttons);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QList<QPointer<ESToolbarButton>> hidden_;
  QMenu* menu_ = nullptr;
};

class ESToolbarController : public QWidget {
  Q_OBJECT
 public:
  explicit ESToolbarController(QWidget* parent = nullptr);
  // When true, a contextual click offers the display modes and hiding.
  bool showCM = true;
  // 0 icon and text (57 px high), 1 icon only (41), 2 text only (21).
  // Gathers the items by index, the end cap last, lays them out and enables
  // the toolbar. Refuses to start (message, then the application quits) when
  // a button has no icon or the items are not numbered 1 to N with an end
  // cap; the result is then false.
  bool InitWithView(int view);
  void Enable(bool enabled) { setEnabled(enabled); }
  // Lays the items out again for the current width.
  void Resized();
  int View() const { return view_; }
  static int HeightOf(int view);
  // The buttons hidden for lack of room, left to right.
  QList<ESToolbarButton*> HiddenButtons() const;

 signals:
  void ViewChanged(int view);
  void ToolbarHidden();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  bool Refuse(const QString& why);
  void Layout(bool askSpace);

  int view_ = 0;
  bool started_ = false;
  bool layingOut_ = false;
  int laidOutWidth_ = -1;
  int spaceWidth_ = 0;
  QList<QPointer<ESToolbarItem>> items_;  // by index, without the end cap
  QPointer<ESToolbarEndcap> endcap_;
  QMenu* viewMenu_ = nullptr;
};

}  // namespace platform
