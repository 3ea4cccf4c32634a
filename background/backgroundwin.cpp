#include "background/backgroundwin.h"

#include <QEvent>
#include <algorithm>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/messages.h"
#include "platform/picturefiles.h"
#include "platform/settings.h"
#include "platform/text.h"

using platform::FolderItem;
using platform::Guard;

namespace {

const QString kReturn = QStringLiteral("Return");
// The previews show at most this many pixels each way.
constexpr int kPreviewSize = 150;

template <class T>
T* Named(T* control, const char* name, int left, int top, int width, int height, int pixelSize = 0) {
  control->setObjectName(QString::fromLatin1(name));
  control->setFont(platform::SystemFont(pixelSize));
  control->setGeometry(left, top, width, height);
  return control;
}

// An edit field that takes up to `digits` digits and nothing else.
QLineEdit* DigitsField(QWidget* parent, const char* name, const QString& text, int digits, int left, int top,
                       int width) {
  auto* field = Named(new QLineEdit(parent), name, left, top, width, 22);
  field->setMaxLength(digits);
  field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field));
  field->setText(text);
  return field;
}

QSlider* PercentSlider(QWidget* parent, const char* name, int left, int top, int width) {
  auto* slider = Named(new QSlider(Qt::Horizontal, parent), name, left, top, width, 22);
  slider->setRange(0, 100);
  slider->setValue(50);
  slider->setSingleStep(1);
  slider->setPageStep(20);
  // The value is reported when the thumb is let go, not while it is dragged.
  slider->setTracking(false);
  return slider;
}

// A save that failed; the cause, when known, is one the user can mend.
class SaveFailure : public platform::RuntimeError {
 public:
  SaveFailure(const QString& why, const QString& cause) : platform::RuntimeError(why.toStdString()), cause_(cause) {}
  const QString& Cause() const { return cause_; }

 private:
  QString cause_;
};

// The platform tells why a save failed as text that carries the system's own
// error text; a known cause is recognised by it.
bool Mentions(const QString& why, int error) { return why.contains(QString::fromLocal8Bit(std::strerror(error))); }

// What stopped a file from being written into `folder`, told as the user
// sees it; empty when it is none of the known causes. `where` follows the
// folder's quoted name (" beside the application" or nothing). The folder is
// looked at after the failure, so a folder taken away meanwhile counts too.
QString WriteFailureCause(const FolderItem& folder, const QString& where, const QString& why) {
  const QString name = QStringLiteral("\"") + folder.Name() + QStringLiteral("\"") + where;
  if (!folder.Exists()) return QStringLiteral("there is no folder ") + name;
  if (!folder.Directory()) return name + QStringLiteral(" is a file, not a folder");
  if (!folder.IsWriteable() || Mentions(why, EROFS))
    return QStringLiteral("the folder ") + name + QStringLiteral(" is read-only");
  if (Mentions(why, ENOSPC) || Mentions(why, EDQUOT)) return QStringLiteral("the disk is full");
  return QString();
}

// Writes the picture; raises a SaveFailure, with the cause when known, when
// it was not written.
void SavePicture(const FolderItem& file, const QImage& picture, const QString& where) {
  QString why;
  if (!platform::SavePicturePNG(file, picture, &why))
    throw SaveFailure(why, WriteFailureCause(file.Parent(), where, why));
}

// Like Guard, for the saves: the fixed text comes first, then the cause of a
// failed save when it is known.
template <class F>
void GuardSave(const QString& text, F&& handler) {
  try {
    std::forward<F>(handler)();
  } catch (const SaveFailure& failure) {
    platform::ReportCaughtException(text);
    platform::MsgBox(failure.Cause().isEmpty() ? text : text + QStringLiteral(": ") + failure.Cause());
  } catch (...) {
    platform::ReportCaughtException(text);
    platform::MsgBox(text);
  }
}

int FieldValue(const QLineEdit* field) {
  // The fields hold digits only, so the value is a whole number (0 when empty).
  return static_cast<int>(platform::Val(field->text()));
}

// Where a user keeps pictures: the folder last exported to, else the home
// folder's "Pictures", else the home folder.
QString ExportFolder() {
  const QString last = platform::LastExportFolder();
  if (!last.isEmpty() && FolderItem(last).Directory()) return last;
  const FolderItem home = platform::HomeFolder();
  const FolderItem pictures = home.Child(QStringLiteral("Pictures"));
  return (pictures.Directory() ? pictures : home).AbsolutePath();
}

}  // namespace

PictureCanvas::PictureCanvas(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

void PictureCanvas::SetBackdrop(const QImage& picture) {
  backdrop_ = picture;
  update();
}

void PictureCanvas::paintEvent(QPaintEvent* event) {
  if (backdrop_.isNull()) return;
  QPainter p(this);
  // Only what is exposed: a large drawing is never converted whole.
  const QRect r = event->rect() & backdrop_.rect();
  if (!r.isEmpty()) p.drawImage(r.topLeft(), backdrop_, r);
}

ColorSwatch::ColorSwatch(const QColor& fill, QWidget* parent) : QWidget(parent), fill_(fill) {}

void ColorSwatch::SetFillColor(const QColor& colour) {
  fill_ = colour;
  update();
}

void ColorSwatch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  p.fillRect(rect().adjusted(1, 1, -1, -1), fill_);
}

void ColorSwatch::mousePressEvent(QMouseEvent* event) {
  claimed_ = event->button() == Qt::LeftButton && MouseDown &&
             MouseDown(event->position().toPoint().x(), event->position().toPoint().y());
  event->setAccepted(claimed_);
}

void ColorSwatch::mouseReleaseEvent(QMouseEvent* event) {
  if (!claimed_) return QWidget::mouseReleaseEvent(event);
  claimed_ = false;
  if (MouseUp) MouseUp(event->position().toPoint().x(), event->position().toPoint().y());
}

BackGroundWin::BackGroundWin() {
  setObjectName(QStringLiteral("BackGroundWin"));
  // The program ends with its main window, not with this one.
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowTitleHint);
  setWindowTitle(QStringLiteral("Background Maker"));
  resize(kDesignWidth, kDesignHeight);
  setMinimumSize(64, 64);

  Canvas1 = Named(new PictureCanvas(this), "Canvas1", 20, 20, 563, 441);

  // Image Settings: three rows.
  GroupBox1 = Named(new QGroupBox(QStringLiteral("Image Settings"), this), "GroupBox1", 20, 474, 760, 116);
  QWidget* g = GroupBox1;
  const int row1 = 24, row2 = 54, row3 = 84;
  auto label = [g](const char* name, const QString& text, int left, int top, int width) {
    auto* l = Named(new platform::StaticText(g), name, left, top + 3, width, 18);
    l->SetText(text);
    return l;
  };
  auto button = [g](const char* name, const QString& caption, int left, int top, int width) {
    auto* b = Named(new QPushButton(caption, g), name, left, top - 1, width, 24);
    b->setAutoDefault(false);
    return b;
  };
  StaticText2 = label("StaticText2", QStringLiteral("Height"), 12, row1, 50);
  HeightBox = DigitsField(g, "HeightBox", QStringLiteral("300"), 4, 64, row1, 56);
  StaticText3 = label("StaticText3", QStringLiteral("Width"), 136, row1, 44);
  WidthBox = DigitsField(g, "WidthBox", QStringLiteral("300"), 4, 182, row1, 56);
  StaticText1 = label("StaticText1", QStringLiteral("Roundness"), 258, row1, 80);
  RoundSlider = PercentSlider(g, "RoundSlider", 340, row1, 200);
  SetFrontButton = button("SetFrontButton", QStringLiteral("Set as Front Image"), 580, row1, 166);
  SetFrontButton->setDefault(true);

  StaticText5 = label("StaticText5", QStringLiteral("Fill Color"), 12, row2, 70);
  FillRect = Named(new ColorSwatch(QColor(0x99, 0x66, 0x33), g), "FillRect", 84, row2 + 1, 25, 20);
  FillColorButton = button("FillColorButton", QStringLiteral("Select"), 116, row2, 70);
  StaticText6 = label("StaticText6", QStringLiteral("Border Color"), 258, row2, 90);
  borderRect = Named(new ColorSwatch(QColor(0x00, 0x00, 0x00), g), "borderRect", 350, row2 + 1, 25, 20);
  BorderColorButton = button("BorderColorButton", QStringLiteral("Select"), 382, row2, 70);
  SetBackButton = button("SetBackButton", QStringLiteral("Set as Back Image"), 580, row2, 166);

  StaticText7 = label("StaticText7", QStringLiteral("Border Width"), 12, row3, 96);
  BorderWidthField = DigitsField(g, "BorderWidthField", QStringLiteral("3"), 3, 110, row3, 48);
  StaticText4 = label("StaticText4", QStringLiteral("Border Tranparency"), 196, row3, 142);
  bTransSlider = PercentSlider(g, "bTransSlider", 340, row3, 200);
  ExportPNGButton = button("ExportPNGButton", QStringLiteral("Export PNG"), 580, row3, 166);

  // The two previews, each with its caption and its View button at the
  // group's top right corner.
  auto preview = [this](QGroupBox*& group, const char* groupName, const QString& title, int top,
                        platform::Canvas*& canvas, const char* canvasName, platform::StaticText*& caption,
                        const char* captionName, QPushButton*& view, const char* viewName) {
    group = Named(new QGroupBox(title, this), groupName, 600, top, 180, 230);
    canvas = Named(new platform::Canvas(group), canvasName, 15, 48, kPreviewSize, kPreviewSize);
    caption = Named(new platform::StaticText(group), captionName, 5, 199, 170, 28, 11);
    caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    caption->SetText(QStringLiteral("name: \rSize: 150 x 150"));
    view = Named(new QPushButton(QStringLiteral("View"), group), viewName, 124, 22, 50, 20, 11);
    view->setAutoDefault(false);
    view->setEnabled(false);
  };
  preview(GroupBox2, "GroupBox2", QStringLiteral("Front"), 8, FrontCanvas, "FrontCanvas", FrontText, "FrontText",
          ViewFrontButton, "ViewFrontButton");
  preview(GroupBox3, "GroupBox3", QStringLiteral("Back"), 244, BackCanvas, "BackCanvas", BackText, "BackText",
          ViewBackButton, "ViewBackButton");

  locks_ = std::make_unique<platform::EdgeLockLayout>(this, QSize(kDesignWidth, kDesignHeight));
  locks_->Add(Canvas1, Canvas1->geometry(), {true, true, true, true});
  locks_->Add(GroupBox1, GroupBox1->geometry(), {true, false, false, true});
  locks_->Add(GroupBox2, GroupBox2->geometry(), {false, true, true, false});
  locks_->Add(GroupBox3, GroupBox3->geometry(), {false, true, true, false});

  connect(RoundSlider, &QSlider::valueChanged, this, [this] { RoundSlider_ValueChanged(); });
  connect(bTransSlider, &QSlider::valueChanged, this, [this] { bTransSlider_ValueChanged(); });
  for (QLineEdit* field : {HeightBox, WidthBox, BorderWidthField}) field->installEventFilter(this);
  connect(FillColorButton, &QPushButton::clicked, this,
          [this] { Guard(QStringLiteral("error in drawbox"), [this] { FillColorButton_Action(); }); });
  connect(BorderColorButton, &QPushButton::clicked, this,
          [this] { Guard(QStringLiteral("error in drawbox"), [this] { BorderColorButton_Action(); }); });
  FillRect->MouseDown = [this](int x, int y) { return FillRect_MouseDown(x, y); };
  FillRect->MouseUp = [this](int x, int y) { FillRect_MouseUp(x, y); };
  borderRect->MouseDown = [this](int x, int y) { return borderRect_MouseDown(x, y); };
  borderRect->MouseUp = [this](int x, int y) { borderRect_MouseUp(x, y); };
  connect(ExportPNGButton, &QPushButton::clicked, this, [this] { ExportPNGButton_Action(); });
  connect(SetFrontButton, &QPushButton::clicked, this, [this] { SetFrontButton_Action(); });
  connect(SetBackButton, &QPushButton::clicked, this, [this] { SetBackButton_Action(); });
  connect(ViewFrontButton, &QPushButton::clicked, this,
          [this] { Guard(QStringLiteral("error in view front"), [this] { ViewFrontButton_Action(); }); });
  connect(ViewBackButton, &QPushButton::clicked, this,
          [this] { Guard(QStringLiteral("error in view back"), [this] { ViewBackButton_Action(); }); });

  platform::CloseOnCommandW(this);
  AddMenuHandlers();
}

void BackGroundWin::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  locks_->Apply(event->size());
}

background::BoxSettings BackGroundWin::Settings() const {
  background::BoxSettings s;
  s.width = FieldValue(WidthBox);
  s.height = FieldValue(HeightBox);
  s.roundness = RoundSlider->value();
  s.opacity = bTransSlider->value();
  s.fill = FillRect->FillColor();
  s.border = borderRect->FillColor();
  s.borderWidth = FieldValue(BorderWidthField);
  return s;
}

void BackGroundWin::DrawBox() {
  // The drawing on show changes only when a new one was made.
  Guard(QStringLiteral("error in drawbox"), [this] {
    const QImage picture = background::DrawBox(Settings());
    if (picture.isNull()) throw platform::RuntimeError("the picture cannot be made");
    Canvas1->SetBackdrop(picture);
  });
}

void BackGroundWin::UpdateWindow() { DrawBox(); }

void BackGroundWin::Open() { UpdateWindow(); }

void BackGroundWin::AddMenuHandlers() {}

void BackGroundWin::RoundSlider_ValueChanged() { UpdateWindow(); }
void BackGroundWin::bTransSlider_ValueChanged() { UpdateWindow(); }
void BackGroundWin::HeightBox_LostFocus() { UpdateWindow(); }
void BackGroundWin::WidthBox_LostFocus() { UpdateWindow(); }
void BackGroundWin::BorderWidthField_LostFocus() { UpdateWindow(); }

bool BackGroundWin::eventFilter(QObject* watched, QEvent* event) {
  // Only a focus that moves within the window counts: switching to another
  // window, or a menu popping up, leaves the field as it was.
  if (event->type() == QEvent::FocusOut &&
      static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason &&
      static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
    if (watched == HeightBox) HeightBox_LostFocus();
    else if (watched == WidthBox) WidthBox_LostFocus();
    else if (watched == BorderWidthField) BorderWidthField_LostFocus();
  }
  return QWidget::eventFilter(watched, event);
}

void BackGroundWin::keyPressEvent(QKeyEvent* event) {
  // Return and Enter press the default button, as a click would: the field
  // being edited gives up the focus first, so its value is drawn before the
  // picture is saved.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
    if (SetFrontButton->isEnabled()) {
      SetFrontButton->setFocus(Qt::OtherFocusReason);
      SetFrontButton->click();
    }
    return;
  }
  QWidget::keyPressEvent(event);
}

void BackGroundWin::ChooseColor(ColorSwatch* swatch) {
  QColor colour = swatch->FillColor();
  const QColor chosen = platform::SelectColor(QStringLiteral("Select a Color"), colour);
  if (chosen.isValid()) colour = chosen;
  swatch->SetFillColor(colour);
  UpdateWindow();
}

void BackGroundWin::FillColorButton_Action() { ChooseColor(FillRect); }
void BackGroundWin::BorderColorButton_Action() { ChooseColor(borderRect); }

bool BackGroundWin::FillRect_MouseDown(int, int) { return true; }
void BackGroundWin::FillRect_MouseUp(int, int) { FillColorButton->click(); }
bool BackGroundWin::borderRect_MouseDown(int, int) { return true; }
void BackGroundWin::borderRect_MouseUp(int, int) { BorderColorButton->click(); }

void BackGroundWin::ExportPNGButton_Action() {
  if (ExportPNGButton->text() == kReturn) {
    // The wizard waits for this window to close; nothing is saved.
    Close();
    return;
  }
  GuardSave(QStringLiteral("error in export"), [this] {
    const FolderItem file = platform::ShowSaveDialog(
        platform::SaveDialogOptions{QString(), QString(), ExportFolder(), QStringLiteral("Image.png")});
    if (file.IsNil()) return;
    const QImage picture = Canvas1->Backdrop();
    SavePicture(file, picture, QString());
    platform::SetLastExportFolder(file.Parent().AbsolutePath());
    DrawFront(picture, file);
  });
}

FolderItem BackGroundWin::SaveToSupport(const QString& name) {
  // The support folder beside the application; it is never created here.
  const FolderItem support = platform::GetFolderItem(QStringLiteral("")).Child(QStringLiteral("support"));
  const FolderItem file = support.Child(name);
  const QString where = QStringLiteral(" beside the application");
  if (!support.Directory())
    throw SaveFailure(QStringLiteral("no support folder"), WriteFailureCause(support, where, QString()));
  SavePicture(file, Canvas1->Backdrop(), where);
  return file;
}

void BackGroundWin::SetFrontButton_Action() {
  GuardSave(QStringLiteral("error in set front"), [this] {
    const FolderItem file = SaveToSupport(QStringLiteral("Default.png"));
    frontimage = file;
    DrawFront(Canvas1->Backdrop(), file);
    ViewFrontButton->setEnabled(true);
  });
}

void BackGroundWin::SetBackButton_Action() {
  GuardSave(QStringLiteral("error in set back"), [this] {
    const FolderItem file = SaveToSupport(QStringLiteral("Default_back.png"));
    backimage = file;
    DrawBack(Canvas1->Backdrop(), file);
    ViewBackButton->setEnabled(true);
  });
}

void BackGroundWin::ViewFrontButton_Action() {
  if (!frontimage.IsNil()) frontimage.Parent().Launch();
}

void BackGroundWin::ViewBackButton_Action() {
  if (!backimage.IsNil()) backimage.Parent().Launch();
}

void BackGroundWin::DrawFront(const QImage& picture, const FolderItem& file) {
  DrawPreview(FrontCanvas, FrontText, picture, file);
}

void BackGroundWin::DrawBack(const QImage& picture, const FolderItem& file) {
  DrawPreview(BackCanvas, BackText, picture, file);
}

void BackGroundWin::DrawPreview(platform::Canvas* canvas, platform::StaticText* caption, const QImage& picture,
                                const FolderItem& file) {
  Guard(QStringLiteral("error in draw back"), [&] {
    if (picture.isNull()) return;
    // The preview is P pixels high and keeps the picture's proportions; the
    // file is read back at that size, so a large picture is never decoded whole.
    const int P = canvas->height();
    QSize size = picture.size();
    QImage image;
    if (!file.IsNil()) {
      image = platform::OpenPictureScaled(
          file,
          [P](QSize full) { return QSize(static_cast<int>(static_cast<double>(P) * full.width() / full.height()), P); },
          &size);
      if (image.isNull() && size.isEmpty()) throw platform::RuntimeError("the picture cannot be read back");
    } else {
      const int Q = static_cast<int>(static_cast<double>(P) * size.width() / size.height());
      if (Q > 0) image = picture.scaled(Q, P, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // The scaled picture is cut to the picture's own size; the canvas shows
    // its top-left corner only, so nothing beyond that is kept.
    const QSize kept(std::min({size.width(), kPreviewSize, canvas->width()}), std::min(size.height(), P));
    QImage shown(kept, QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::transparent);
    if (!image.isNull()) {
      QPainter p(&shown);
      p.drawImage(0, 0, image);
    }
    canvas->SetBackdrop(QPixmap::fromImage(shown));
    QString text = caption->Text();
    if (!file.IsNil()) text = QStringLiteral("name: ") + file.Name();
    caption->SetText(text + QStringLiteral("\n") + QStringLiteral("size: ") + platform::Str(size.width()) +
                     QStringLiteral(" by ") + platform::Str(size.height()));
  });
}
