#pragma once
// The application's style: the one Qt would choose, except that the menu
// bar's overflow arrow is read only when it is first drawn.
#include <QProxyStyle>

namespace platform {

// Reading that arrow's picture at the menu bar's creation made Qt load every
// image-format plugin (and the libraries behind them) before the main window
// could be shown, though the arrow appears only when the menus do not fit.
class ApplicationStyle : public QProxyStyle {
 public:
  // Wraps a new instance of the style in use (so a style chosen with -style
  // or QT_STYLE_OVERRIDE is kept).
  ApplicationStyle();
  QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                     const QWidget* widget = nullptr) const override;
};

// Puts ApplicationStyle in place for the whole application.
void UseApplicationStyle();

}  // namespace platform
