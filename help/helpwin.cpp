#include "help/helpwin.h"

#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "help/topics.h"
#include "platform/errors.h"
#include "platform/messages.h"
#include "platform/opener.h"
#include "shell/pictures.h"

using platform::Guard;

HelpLine::HelpLine(int x, QWidget* parent) : QWidget(parent), x_(x) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  Place();
}

void HelpLine::SetY1(int y) {
  y1_ = y;
  Place();
}

void HelpLine::SetY2(int y) {
  y2_ = y;
  Place();
}

void HelpLine::Place() { setGeometry(x_, std::min(y1_, y2_), 1, std::abs(y2_ - y1_) + 1); }

void HelpLine::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Mid));
}

HelpWin::HelpWin() {
  setObjectName(QStringLiteral("HelpWin"));
  // The program ends with its main window, not with this one.
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowTitle(QStringLiteral("Pellora Help"));
  resize(kDesignWidth, kDesignHeight);
  setMinimumSize(kMinSize, kMinSize);

  TopicsBox = platform::PlaceControl(new platform::Listbox(1, this), "TopicsBox", 7, 13, 155, kDesignHeight - 35);
  TopicsBox->setFont(platform::SystemFont(11));
  TopicsBox->setHeaderHidden(false);
  TopicsBox->setHeaderLabels({QStringLiteral("Topics")});
  TopicsBox->header()->setSectionsClickable(false);
  // The list is narrow for its names: long ones wrap onto a second line
  // (each row is given the height its wrapped name needs).
  TopicsBox->setUniformRowHeights(false);
  TopicsBox->setWordWrap(true);
  TopicsBox->setTextElideMode(Qt::ElideNone);

  Line1 = new HelpLine(167, this);
  Line1->setObjectName(QStringLiteral("Line1"));

  ContentField = platform::PlaceControl(new QPlainTextEdit(this), "ContentField", 172, 50, kDesignWidth - 175,
                                        kDesignHeight - 65);
  ContentField->setFont(platform::SystemFont(12));
  // The texts are the program's own: read, select and copy, but not edit.
  ContentField->setReadOnly(true);
  ContentField->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // At the smallest window sizes the field may shrink to nothing.
  ContentField->setMinimumSize(0, 0);
  TopicsBox->setMinimumSize(0, 0);

  StaticText2 = platform::PlaceControl(new platform::StaticText(this), "StaticText2", 172, 8, 130, 34);
  StaticText2->SetText(QStringLiteral("For Additional Help:") + QChar(13) + QStringLiteral("Email"));

  // The mail link sits right of the word "Email", on the label's second line.
  const int emailWidth = QFontMetrics(StaticText2->font()).horizontalAdvance(QStringLiteral("Email "));
  Canvas1 = platform::PlaceControl(new platform::Canvas(this), "Canvas1", 172 + emailWidth, 23, 220, 18);
  StaticText3 = platform::PlaceControl(new platform::StaticText(Canvas1), "StaticText3", 0, 0, 220, 18);
  StaticText3->SetText(help::SupportAddress());
  QPalette linkColour = StaticText3->palette();
  linkColour.setColor(QPalette::WindowText, QColor(24, 34, 205));
  StaticText3->setPalette(linkColour);
  // The canvas below gets the pointer's events.
  StaticText3->setAttribute(Qt::WA_TransparentForMouseEvents);
  Canvas1->setAttribute(Qt::WA_Hover);
  Canvas1->installEventFilter(this);

  PushButton1 = platform::PlaceControl(new QPushButton(QStringLiteral("Close"), this), "PushButton1",
                                       kDesignWidth - 92, 12, 80, 24);
  PushButton1->setAutoDefault(false);

  for (int i = 0; i < 9; ++i) {
    auto* label = new platform::StaticText(this);
    label->setObjectName(QStringLiteral("TopicText"));
    label->setProperty("Index", i);
    label->hide();
    topicText_.append(label);
  }
  const QStringList bodies = help::TopicBodies();
  for (int i = 0; i < topicText_.size(); ++i) topicText_[i]->SetText(bodies.value(i));

  SetContent(help::OverviewText());

  connect(TopicsBox, &QTreeWidget::itemSelectionChanged, this, [this] { TopicsBox_Change(); });
  connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Action(); });
  platform::CloseOnCommandW(this);
  AddMenuHandlers();
}

void HelpWin::SetContent(const QString& text) {
  contentText_ = text;
  ContentField->setPlainText(platform::DisplayText(text));
}

bool HelpWin::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Canvas1) {
    switch (event->type()) {
      case QEvent::Enter:
        Canvas1_MouseEnter();
        break;
      case QEvent::Leave:
        Canvas1_MouseExit();
        break;
      case QEvent::MouseButtonPress: {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        Canvas1_MouseDown(at.x(), at.y());
        return true;
      }
      default:
        break;
    }
  }
  return platform::Window<QWidget>::eventFilter(watched, event);
}

void HelpWin::Canvas1_MouseEnter() {
  Guard(QStringLiteral("Error in HelpWin.Canvas1"), [&] {
    // The drawn hand when the resources have it, else the desktop's own.
    if (const auto hand = pictures::WebCursor()) setCursor(*hand);
    else setCursor(Qt::PointingHandCursor);
  });
}

void HelpWin::Canvas1_MouseExit() {
  Guard(QStringLiteral("Error in HelpWin.Canvas1"), [&] { setCursor(Qt::ArrowCursor); });
}

bool HelpWin::Canvas1_MouseDown(int, int) {
  Guard(QStringLiteral("Error in HelpWin.Canvas1"), [] { platform::ShowURL(help::SupportMailUrl()); });
  return false;
}

void HelpWin::TopicsBox_Change() {
  int i = 0;
  const bool scanned = Guard(QStringLiteral("Error in Topicsbox in help"), [&] {
    // The lowest selected row wins; with none selected the first topic shows.
    while (i <= int(topics.size()) - 1) {
      const QTreeWidgetItem* row = TopicsBox->topLevelItem(i);
      if (!row) throw platform::RuntimeError("the list has fewer rows than topics");
      if (row->isSelected()) break;
      ++i;
    }
    if (i > int(topics.size()) - 1) i = 0;
  });
  if (scanned) LoadTopicInfo(i);
}

void HelpWin::PushButton1_Action() {
  Guard(QStringLiteral("Error in HelpWin.PushButton1"), [&] { Hide(); });
}

void HelpWin::AddMenuHandlers() {}

void HelpWin::resizeEvent(QResizeEvent* event) {
  platform::Window<QWidget>::resizeEvent(event);
  Resized();
}

void HelpWin::Resized() {
  Guard(QStringLiteral("Error in HelpWin.Resized"), [&] {
    const int w = width(), h = height();
    Line1->SetY1(h);
    Line1->SetY2(-1);
    // Below 175 × 65 the rule would give negative sizes: they stop at zero.
    ContentField->resize(std::max(0, w - 175), std::max(0, h - 65));
    TopicsBox->resize(TopicsBox->width(), std::max(0, h - 35));
  });
}

void HelpWin::Open() {
  LoadTopicNames();
  Resized();
}

void HelpWin::LoadTopicNames() {
  Guard(QStringLiteral("Error in LoadTopicNames"), [&] {
    topics.clear();
    topics << help::TopicNames();
    // The list is still empty: this runs once per window.
    for (int i = 0; i <= int(topics.size()) - 1; ++i) {
      TopicsBox->AddRow(topics[i]);
      FitRow(i);
    }
  });
}

void HelpWin::FitRow(int row) {
  QTreeWidgetItem* item = TopicsBox->topLevelItem(row);
  const QFontMetrics metrics(TopicsBox->font());
  // The row's text room: the list's inner width less the item's side margins.
  const int room = TopicsBox->width() - 2 * TopicsBox->frameWidth() - 10;
  const QRect needed = metrics.boundingRect(QRect(0, 0, room, 1000), Qt::TextWordWrap, item->text(0));
  item->setSizeHint(0, QSize(room, needed.height() + 4));
}

void HelpWin::LoadTopicInfo(int index) {
  Guard(QStringLiteral("Error in LoadTopicInfo"), [&] {
    SetContent(QString());
    const platform::StaticText* label = TopicText(index);
    if (!label) throw platform::RuntimeError("no topic of that index");
    SetContent(help::ShownTopicText(label->Text()));
  });
}
