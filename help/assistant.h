#pragma once
// The setup assistant: three steps shown one at a time under a coloured
// heading band, stepped with a back and a forward arrow.
#include <QFrame>
#include <QPainter>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include "kit/controls.h"
#include "kit/windows.h"

class Assistant : public platform::Window<QWidget> {
  Q_OBJECT
  // Window's forwarding constructor would otherwise pass for a copy.
  Q_DISABLE_COPY_MOVE(Assistant)

 public:
  Assistant();

  static constexpr int kWidth = 400;
  static constexpr int kHeight = 316;

  // The number of steps; the counter's upper bound.
  int NumberOfSteps = 0;
  // The step title drawn in the band.
  QString HeadingText;

  // Controls.
  platform::Canvas* windowheading = nullptr;
  platform::Canvas* IconCanvas = nullptr;
  platform::StaticText* QuestionText = nullptr;
  platform::StaticText* StaticText1 = nullptr;
  platform::StaticText* StaticText2 = nullptr;
  QPushButton* PushButton1 = nullptr;
  QPushButton* PushButton2 = nullptr;
  platform::StaticText* instructionText = nullptr;
  QFrame* Placard1 = nullptr;
  platform::BevelButton* backButton = nullptr;
  platform::BevelButton* BevelButton2 = nullptr;
  platform::StaticText* CurrentStep = nullptr;
  platform::BevelButton* forwardButton = nullptr;

  void PushButton1_Action();
  void PushButton2_Action();
  void windowheading_Paint(QPainter& g);
  void forwardButton_Action();
  void backButton_Action();
  void AddMenuHandlers();
  void Open();
  void StepChange(int step);
  void drawText();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // drawText's drawing: the title over a freshly erased strip of the band.
  void DrawHeading(QPainter& g);
  // The arrows' steps, run inside their handlers' guards.
  void Forward();
  void Back();
};

// The explanations of the three steps; the third joins its pieces with the
// line end given (the application's carriage return).
QString AssistantExplanation(int step, const QString& lineEnd);
