#pragma once
// The About box: the product's name and maker, what it does, the
// application icon and the icon's credit line. Any click closes it.
#include <QPoint>
#include <QPushButton>
#include <QSize>
#include <QString>
#include <QWidget>

#include "kit/controls.h"
#include "kit/windows.h"

class About : public platform::Window<QWidget> {
  Q_OBJECT
  // Window's forwarding constructor would otherwise pass for a copy.
  Q_DISABLE_COPY_MOVE(About)

 public:
  About();

  static constexpr int kWidth = 576;
  static constexpr int kHeight = 200;

  // The blurb's label is the only member of its label array.
  platform::StaticText* StaticTextx(int index) const { return index == 0 ? StaticTextx0 : nullptr; }
  platform::StaticText* StaticTextx0 = nullptr;
  platform::Canvas* Canvas1 = nullptr;
  platform::StaticText* StaticText1 = nullptr;
  QPushButton* CloseButton1 = nullptr;

  void CloseButton1_Action();
  bool MouseDown(int x, int y);
  void Open();
  void AddMenuHandlers();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

// The blurb and the credit line.
QString AboutBlurb();
QString AboutCredit();
// Where the box goes: centred left to right on the main screen, its centre
// 50 pixels above the screen's middle (top-left corner, whole pixels).
QPoint AboutPlacement(QSize screen, QSize box);
