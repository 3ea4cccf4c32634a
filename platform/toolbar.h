#pragma once
// The toolbar kit: a controller that lays out ordered items (buttons with
// icon, mask, caption and tooltip, a flexible space, an end cap).
#include <QPixmap>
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
  void SetupButton(int index, const QPixmap& icon, const QPixmap& mask, const QString& caption,
                   const QString& helpTag);
  QPixmap Icon() const { return icon_; }
  QPixmap Mask() const { return mask_; }
  QString Caption() const { return caption_; }
  QString HelpTag() const { return toolTip(); }
  // Runs the button's action as a click does.
  void Push() { emit Action(); }

 signals:
  void Action();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QPixmap icon_, mask_;
  QString caption_;
};

class ESToolbarFlexibleSpace : public ESToolbarItem {
  Q_OBJECT
 public:
  using ESToolbarItem::ESToolbarItem;
  std::function<int()> GetSubWidth;
};

class ESToolbarEndcap : public ESToolbarItem {
  Q_OBJECT
 public:
  using ESToolbarItem::ESToolbarItem;
};

class ESToolbarController : public QWidget {
  Q_OBJECT
 public:
  explicit ESToolbarController(QWidget* parent = nullptr);
  bool showCM = true;
  // 0 icon and text (57 px high), 1 icon only (41), 2 text only (21).
  void InitWithView(int view);
  void Enable(bool enabled) { setEnabled(enabled); }
  void Resized();
  int View() const { return view_; }

 private:
  int view_ = 0;
};

}  // namespace platform
