#pragma once
// The built-in help: nine fixed topics listed on the left, the chosen
// topic's text on the right, a mail link to the support address and a Close
// button that only hides the window.
#include <QList>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include "kit/controls.h"
#include "kit/windows.h"

// A straight line between two points of its parent, drawn one pixel wide.
// Only vertical lines are needed here: the line keeps its x and spans the
// rows between Y1 and Y2.
class HelpLine : public QWidget {
  Q_OBJECT
 public:
  HelpLine(int x, QWidget* parent);
  int X1() const { return x_; }
  int Y1() const { return y1_; }
  int Y2() const { return y2_; }
  void SetY1(int y);
  void SetY2(int y);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Place();
  int x_, y1_ = 0, y2_ = 0;
};

class HelpWin : public platform::Window<QWidget> {
  Q_OBJECT
  // Window's forwarding constructor would otherwise pass for a copy.
  Q_DISABLE_COPY_MOVE(HelpWin)

 public:
  HelpWin();

  static constexpr int kDesignWidth = 677;
  static constexpr int kDesignHeight = 423;
  static constexpr int kMinSize = 64;

  // The topic names in list order; the list's rows mirror it.
  QStringList topics;

  // Controls.
  platform::Listbox* TopicsBox = nullptr;
  HelpLine* Line1 = nullptr;
  QPlainTextEdit* ContentField = nullptr;
  platform::StaticText* StaticText2 = nullptr;
  platform::Canvas* Canvas1 = nullptr;
  platform::StaticText* StaticText3 = nullptr;
  QPushButton* PushButton1 = nullptr;
  // The hidden labels holding the topic bodies; nullptr outside 0 to 8.
  platform::StaticText* TopicText(int index) const { return topicText_.value(index, nullptr); }
  // The text field's text with its line ends as stored (carriage returns).
  QString ContentText() const { return contentText_; }

  // Events.
  void Canvas1_MouseExit();
  void Canvas1_MouseEnter();
  bool Canvas1_MouseDown(int x, int y);
  void TopicsBox_Change();
  void PushButton1_Action();
  void AddMenuHandlers();
  void Resized();
  void Open();
  void LoadTopicNames();
  void LoadTopicInfo(int index);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetContent(const QString& text);
  void FitRow(int row);
  QList<platform::StaticText*> topicText_;
  QString contentText_;
};
