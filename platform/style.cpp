#include "platform/style.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>

namespace platform {
namespace {

// A standard icon that asks the style for itself the first time it is
// looked at or drawn.
class DeferredStandardIcon : public QIconEngine {
 public:
  // The option, when given, only for its direction (all these icons use).
  DeferredStandardIcon(QStyle* style, QStyle::StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget)
      : style_(style),
        which_(which),
        hasDirection_(option != nullptr),
        direction_(option ? option->direction : Qt::LeftToRight),
        widget_(const_cast<QWidget*>(widget)) {}

  // As the pixmap engine draws: the rect is already fitted to the picture.
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal scale = painter->device() ? painter->device()->devicePixelRatio() : qApp->devicePixelRatio();
    painter->drawPixmap(rect, pixmap(rect.size() * scale, mode, state));
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Icon().actualSize(size, mode, state);
  }
  // In device pixels: QIcon has already applied the screen's scale.
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Icon().pixmap(size, 1.0, mode, state);
  }
  void addPixmap(const QPixmap& pixmap, QIcon::Mode mode, QIcon::State state) override {
    Icon().addPixmap(pixmap, mode, state);
  }
  void addFile(const QString& fileName, const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    Icon().addFile(fileName, size, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return Icon().availableSizes(mode, state);
  }
  QString iconName() override { return Icon().name(); }
  // The styles always have a picture for the icons deferred here.
  bool isNull() override { return loaded_ ? icon_.isNull() : false; }
  QString key() const override { return QStringLiteral("DeferredStandardIcon"); }
  QIconEngine* clone() const override {
    auto* copy = new DeferredStandardIcon(*this);
    return copy;
  }

 private:
  QIcon& Icon() {
    if (!loaded_) {
      loaded_ = true;
      QStyle* style = style_ ? style_.data() : QApplication::style();
      QStyleOption option;
      option.direction = direction_;
      icon_ = style->standardIcon(which_, hasDirection_ ? &option : nullptr, widget_);
    }
    return icon_;
  }

  QPointer<QStyle> style_;
  QStyle::StandardPixmap which_;
  bool hasDirection_;
  Qt::LayoutDirection direction_;
  QPointer<QWidget> widget_;
  QIcon icon_;
  bool loaded_ = false;
};

}  // namespace

namespace {

QString StyleInUse() {
  QStyle* style = QApplication::style();
  if (auto* proxy = qobject_cast<QProxyStyle*>(style)) style = proxy->baseStyle();
  return style->name();
}

}  // namespace

ApplicationStyle::ApplicationStyle() : QProxyStyle(QStyleFactory::create(StyleInUse())) {}

QIcon ApplicationStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const {
  if (icon == SP_ToolBarHorizontalExtensionButton || icon == SP_ToolBarVerticalExtensionButton) {
    return QIcon(new DeferredStandardIcon(baseStyle(), icon, option, widget));
  }
  return QProxyStyle::standardIcon(icon, option, widget);
}

void UseApplicationStyle() { QApplication::setStyle(new ApplicationStyle); }

}  // namespace platform
