#include "help/about.h"

#include <QMouseEvent>
#include <cmath>

#include "platform/messages.h"
#include "platform/screens.h"
#include "shell/pictures.h"

QString AboutBlurb() {
  const QChar cr(13);
  return QStringLiteral("Pellora") + QString(37, QChar(' ')) + QStringLiteral("By Brenvik Design") + cr + cr +
         QStringLiteral("*Manage your widgets") + cr + QStringLiteral("*Create new widgets") + cr +
         QStringLiteral("*Widget Wizard");
}

QString AboutCredit() {
  return QStringLiteral("Icon by the Brenvik Design studio - www.brenvik.example");
}

QPoint AboutPlacement(QSize screen, QSize box) {
  // Worked in real numbers and truncated toward zero, as integer conversion does.
  const double top = screen.height() / 2.0 - box.height() / 2.0 - 50;
  const double left = screen.width() / 2.0 - box.width() / 2.0;
  return QPoint(int(left), int(top));
}

About::About() {
  setObjectName(QStringLiteral("About"));
  setAttribute(Qt::WA_QuitOnClose, false);
  // A frame of its own: a title and a close box, nothing to resize or minimise.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("About Pellora"));
  resize(kWidth, kHeight);
  setMinimumSize(64, 64);

  StaticTextx0 = platform::PlaceControl(new platform::StaticText(this), "StaticTextx", 20, 20, 400, 90);
  StaticTextx0->setProperty("Index", 0);
  StaticTextx0->SetText(AboutBlurb());

  Canvas1 = platform::PlaceControl(new platform::Canvas(this), "Canvas1", kWidth - 128 - 20, 14, 128, 123);

  StaticText1 = platform::PlaceControl(new platform::StaticText(this), "StaticText1", 20, 120, 400, 18);
  StaticText1->setFont(platform::SystemFont(11));
  StaticText1->SetText(AboutCredit());

  CloseButton1 = platform::PlaceControl(new QPushButton(QStringLiteral("Close"), this), "CloseButton1", 20, 160, 80,
                                        24);
  CloseButton1->setDefault(true);
  connect(CloseButton1, &QPushButton::clicked, this, [this] { CloseButton1_Action(); });
  AddMenuHandlers();
}

void About::CloseButton1_Action() {
  platform::Guard(QStringLiteral("Error in About.CloseButton1"), [&] { Close(); });
}

void About::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  MouseDown(at.x(), at.y());
  event->accept();
}

bool About::MouseDown(int, int) {
  platform::Guard(QStringLiteral("Error in About.MouseDown"), [&] { Close(); });
  return false;
}

void About::Open() {
  platform::Guard(QStringLiteral("Error in AboutOpen"), [&] {
    // Left and Top are those of the content area, as the window's own size is.
    setGeometry(QRect(AboutPlacement(platform::MainScreenSize(), size()), size()));
    // A missing icon is reported, and the box stays open where it was placed.
    Canvas1->SetBackdrop(pictures::PLR128());
  });
}

void About::AddMenuHandlers() {}
