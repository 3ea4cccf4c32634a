/*
 * Runs a three-step setup guide in its own window. The step number is kept as the text of the
 * CurrentStep label inside the middle bevel button. The arrows' handlers read it through Val, move
 * it within 1 to NumberOfSteps, enable or disable the arrows and call StepChange. StepChange fills
 * the question, explanation and hint labels for that step, shows that step's button and stores the
 * band title in HeadingText before asking for a repaint. The heading canvas is painted through the
 * window's event filter, which draws the band and then the title. Open must run before the forward
 * arrow can move, since NumberOfSteps stays 0 until then.
 */
#include "help/assistant.h"

#include <QEvent>

#include "shell/appstate.h"
#include "shell/pictures.h"

namespace {

// The band's fill, which DrawHeading also uses to erase the title strip. Shade goes on the bottom
// two rows and the right column, light on the top row and the left column, and the edge colour on
// the last row.
const QColor kBand(204, 204, 255);
const QColor kBandShade(153, 153, 255);
const QColor kBandLight(255, 255, 255);
const QColor kBandEdge(119, 119, 119);

// App.KCr; the application object lives for the whole run.
QString LineEnd() {
  // When Instance gives no application object, a lone carriage return is used in its place.
  const AppState* app = AppState::Instance();
  return app ? app->KCr : QString(QChar(13));
}

// Reads the step counter's text. toInt gives 0 for text that is not a whole number, so " 2 " reads
// as 2 while an empty or garbled counter counts as step 0.
int Val(const QString& text) { return text.trimmed().toInt(); }

}  // namespace

// Steps 1 and 2 are single paragraphs and ignore kcr. Any other step, 0 and 4 included, gives an
// empty string.
QString AssistantExplanation(int step, const QString& kcr) {
  switch (step) {
    case 1:
      return QStringLiteral("To configure your watermark, click 'configure'.") +
             QStringLiteral(" A configuration can add two different lines of text, mark an image onto an "
                            "image, or add borders.");
    case 2:
      return QStringLiteral("Interactive mode lets you choose before each image is watermarked.") +
             QStringLiteral(" To use it, check the 'enable interactive mode' box on the main window.");
    case 3: {
      const QString p1 = QStringLiteral("The last thing to do is to choose how to watermark.");
      const QString p2 = QStringLiteral("Do you want to watermark one image or a whole folder?");
      const QString p3 = QStringLiteral(" And do you want to make a new watermarked image, or replace the image "
                                        "itself?");
      const QString p4 = QStringLiteral("For a single image, click either 'Replace JPEG' or 'Make new JPEG',");
      const QString p5 = QStringLiteral(" as you want the image replaced or a new one made.");
      const QString p6 = QStringLiteral(" The same goes for a folder.");
      const QString p7 = QStringLiteral(" That is all there is to it.");
      // Two line ends make a paragraph break and one makes a line break. p3, p5, p6 and p7 carry
      // their own leading space, so p2 + p3 reads as one run of text.
      return p1 + kcr + kcr + p2 + p3 + kcr + kcr + p4 + p5 + kcr + p6 + kcr + kcr + p7;
    }
    default:
      return QString();
  }
}

Assistant::Assistant() {
  setObjectName(QStringLiteral("Assistant"));
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowTitle(QStringLiteral("Setup Assistant"));
  resize(kWidth, kHeight);
  setMinimumSize(64, 64);

  // The filter installed next routes this canvas's paint events to windowheading_Paint.
  windowheading = platform::PlaceControl(new platform::Canvas(this), "windowheading", 0, 0, kWidth, 28);
  windowheading->installEventFilter(this);

  // Right-aligned with a 4-pixel margin: 400 − 36 = 364, so the icon spans x 364 to 395 over the
  // band.
  IconCanvas = platform::PlaceControl(new platform::Canvas(this), "IconCanvas", kWidth - 36, 0, 32, 32);
  IconCanvas->SetBackdrop(pictures::assit());

  // Shared layout for the text rows: left edge 25 and width 355 reach x 380, the right edge of
  // both push buttons.
  auto label = [this](const char* name, int top, int height) {
    auto* l = platform::PlaceControl(new platform::StaticText(this), name, 25, top, 355, height);
    l->setFont(platform::SystemFont(10));
    return l;
  };
  QuestionText = label("QuestionText", 44, 16);
  StaticText1 = label("StaticText1", 68, 150);
  StaticText1->setWordWrap(true);
  // Narrower than the other rows so that PushButton1 at x 268 fits beside it (25 + 240 = 265).
  StaticText2 = platform::PlaceControl(new platform::StaticText(this), "StaticText2", 25, 230, 240, 18);
  StaticText2->setFont(platform::SystemFont(10));

  PushButton1 = platform::PlaceControl(new QPushButton(this), "PushButton1", 268, 226, 112, 24);
  PushButton1->setFont(platform::SystemFont(10));
  // Both push buttons start hidden, and StepChange shows the one its step needs.
  PushButton1->hide();
  PushButton2 = platform::PlaceControl(new QPushButton(QStringLiteral("Finish"), this), "PushButton2", 300, 226, 80,
                                       24);
  PushButton2->setFont(platform::SystemFont(10));
  PushButton2->setDefault(true);
  PushButton2->hide();

  instructionText = label("instructionText", 258, 16);
  instructionText->SetText(QStringLiteral("Click the right arrow to continue."));

  // The button bar's 34 pixels end flush with the window bottom: 316 − 34 = 282.
  Placard1 = platform::PlaceControl(new QFrame(this), "Placard1", 0, kHeight - 34, kWidth, 34);
  Placard1->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
  Placard1->setAutoFillBackground(true);

  // The three bevel buttons sit side by side in the middle of the bar.
  const int middle = kWidth / 2;
  // With middle at 200, the three buttons span 147–179, 183–217 and 221–253, four pixels apart.
  // Back starts disabled because the counter starts at 1.
  backButton = platform::PlaceControl(new platform::BevelButton(Placard1), "backButton", middle - 53, 4, 32, 26);
  backButton->SetIcon(pictures::leftAssit());
  backButton->setEnabled(false);
  BevelButton2 = platform::PlaceControl(new platform::BevelButton(Placard1), "BevelButton2", middle - 17, 4, 34, 26);
  // The disabled middle button only frames the CurrentStep label, whose text is the step state the
  // arrows read and write.
  BevelButton2->setEnabled(false);
  CurrentStep = platform::PlaceControl(new platform::StaticText(BevelButton2), "CurrentStep", 0, 0, 34, 26);
  CurrentStep->setFont(platform::SystemFont(10));
  CurrentStep->setAlignment(Qt::AlignCenter);
  CurrentStep->SetText(QStringLiteral("1"));
  forwardButton = platform::PlaceControl(new platform::BevelButton(Placard1), "forwardButton", middle + 21, 4, 32, 26);
  forwardButton->SetIcon(pictures::rightAssit());

  connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Action(); });
  connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Action(); });
  connect(forwardButton, &QToolButton::clicked, this, [this] { forwardButton_Action(); });
  connect(backButton, &QToolButton::clicked, this, [this] { backButton_Action(); });
  AddMenuHandlers();
}

bool Assistant::eventFilter(QObject* watched, QEvent* event) {
  // Returning true stops the canvas's own paint handling, so the band drawn here is not painted
  // over.
  if (watched == windowheading && event->type() == QEvent::Paint) {
    QPainter g(windowheading);
    windowheading_Paint(g);
    return true;
  }
  return platform::Window<QWidget>::eventFilter(watched, event);
}

void Assistant::PushButton1_Action() {
  // "Open configure" has nothing to open.
}

void Assistant::PushButton2_Action() {
  platform::Guard(QStringLiteral("Error in Assistant.PushButton2"), [&] { Close(); });
}

// Order matters here. The edge colour is drawn last, so it replaces the shade on the bottom row
// (row 27 of the 28-pixel band). The shade stays visible only on row 26 and the right column.
void Assistant::windowheading_Paint(QPainter& g) {
  const int w = windowheading->width(), h = windowheading->height();
  g.setRenderHint(QPainter::Antialiasing, false);
  // The band; the window's size is larger than the band and clipped by it.
  g.fillRect(QRect(0, 0, width(), height()), kBand);
  g.setPen(kBandShade);
  g.drawLine(1, h - 2, w, h - 2);
  g.drawLine(1, h - 1, w - 1, h - 1);
  g.drawLine(w - 1, 0, w - 1, h - 1);
  g.setPen(kBandLight);
  g.drawLine(0, 0, 0, h - 2);
  g.drawLine(0, 0, w - 1, 0);
  g.setPen(kBandEdge);
  g.drawLine(0, h - 1, w, h - 1);
  DrawHeading(g);
}

void Assistant::DrawHeading(QPainter& g) {
  // The strip from x 24 to 323 and y 9 to 23 is erased in the band colour under the text baseline
  // at y 18, so a shorter new title leaves no trace of the old one.
  g.fillRect(QRect(24, 9, 300, 15), kBand);
  g.setPen(QColor(0, 0, 0));
  g.setFont(platform::SystemFont(10, true));
  g.drawText(25, 18, HeadingText);
}

void Assistant::drawText() {
  // Qt draws only while painting: the band is painted again at once, which
  // erases the old title's strip and draws the new one.
  windowheading->update();
}

void Assistant::forwardButton_Action() {
  platform::Guard(QStringLiteral("Error in Assistant.forwardButton"), [&] { Forward(); });
}

void Assistant::Forward() {
  // The counter is read again after each change, so the checks below see the new step. With
  // NumberOfSteps still 0 before Open, nothing moves and step 1 is shown again. Example with 3
  // steps: 2 becomes 3, forward is disabled, the finish hint shows, back is enabled and
  // StepChange(3) runs.
  if (Val(CurrentStep->Text()) < NumberOfSteps) CurrentStep->SetText(QString::number(Val(CurrentStep->Text()) + 1));
  if (Val(CurrentStep->Text()) == NumberOfSteps) {
    forwardButton->setEnabled(false);
    instructionText->SetText(QStringLiteral("Click the finish button to continue."));
  }
  if (Val(CurrentStep->Text()) > 1) backButton->setEnabled(true);
  StepChange(Val(CurrentStep->Text()));
}

void Assistant::backButton_Action() {
  platform::Guard(QStringLiteral("Error in Assistant.backButton"), [&] { Back(); });
}

void Assistant::Back() {
  if (Val(CurrentStep->Text()) > 1) CurrentStep->SetText(QString::number(Val(CurrentStep->Text()) - 1));
  // Tested on the text, not its value: only a counter reading exactly "1" disables the back arrow.
  if (CurrentStep->Text() == QLatin1String("1")) backButton->setEnabled(false);
  // Any step below the last re-enables forward and replaces the finish hint that Forward set at
  // the last step.
  if (Val(CurrentStep->Text()) < NumberOfSteps) {
    forwardButton->setEnabled(true);
    const QString again = QStringLiteral("Click right arrow to continue.");
    if (instructionText->Text() != again) instructionText->SetText(again);
  }
  StepChange(Val(CurrentStep->Text()));
}

void Assistant::AddMenuHandlers() {}

void Assistant::Open() {
  // StepChange does not read NumberOfSteps, so setting the count afterwards is enough for the
  // arrows.
  StepChange(1);
  NumberOfSteps = 3;
}

void Assistant::StepChange(int step) {
  // Each step starts with both buttons hidden. Only step 1 shows PushButton1 and only step 3 shows
  // the Finish button, and steps outside 1 to 3 change nothing else.
  PushButton1->hide();
  PushButton2->hide();
  switch (step) {
    case 1:
      QuestionText->SetText(QStringLiteral("The first step to watermarking is to configure your watermark"));
      StaticText1->SetText(AssistantExplanation(1, LineEnd()));
      StaticText2->SetText(QStringLiteral("Click here to configure your watermark"));
      PushButton1->setText(QStringLiteral("Open configure"));
      PushButton1->show();
      HeadingText = QStringLiteral("First Step - Configure");
      // HeadingText must be set before drawText, because the repaint reads it.
      drawText();
      break;
    case 2:
      QuestionText->SetText(QStringLiteral("Now you need to decide if you want to use interactive mode"));
      StaticText1->SetText(AssistantExplanation(2, LineEnd()));
      StaticText2->SetText(QString());
      PushButton1->hide();
      HeadingText = QStringLiteral("Step Two - use interactive mode");
      drawText();
      break;
    case 3:
      StaticText2->SetText(QString());
      PushButton2->show();
      QuestionText->SetText(QStringLiteral("How to watermark "));
      StaticText1->SetText(AssistantExplanation(3, LineEnd()));
      HeadingText = QStringLiteral("Step Three - How to watermark");
      drawText();
      break;
    default:
      break;
  }
}
