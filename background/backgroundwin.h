#pragma once
// The "Background Maker" window: the user sets the size, corners, colours and
// outline of a widget background, sees it drawn, exports it as a PNG file or
// saves it as the wizard's front or back image in the support folder.
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QWidget>
#include <functional>
#include <memory>

#include "background/drawbox.h"
#include "kit/controls.h"
#include "platform/folderitem.h"
#include "kit/windows.h"

// The drawing area: shows a picture at its top-left corner. It holds the
// picture itself (not a screen copy), so a very large drawing is kept once.
class PictureCanvas : public QWidget {
  Q_OBJECT
 public:
  explicit PictureCanvas(QWidget* parent = nullptr);
  const QImage& Backdrop() const { return backdrop_; }
  void SetBackdrop(const QImage& picture);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage backdrop_;
};

// A colour swatch with a 1-pixel black border. It claims the mouse-down
// (MouseDown answers true) so that it also gets the mouse-up.
class ColorSwatch : public QWidget {
  Q_OBJECT
 public:
  explicit ColorSwatch(const QColor& fill, QWidget* parent = nullptr);
  QColor FillColor() const { return fill_; }
  void SetFillColor(const QColor& colour);

  std::function<bool(int x, int y)> MouseDown;
  std::function<void(int x, int y)> MouseUp;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QColor fill_;
  bool claimed_ = false;
};

class BackGroundWin : public platform::Window<QWidget> {
  Q_OBJECT
  // Window<>'s forwarding constructor would otherwise pass for a move
  // constructor when the meta-type system asks.
  Q_DISABLE_COPY_MOVE(BackGroundWin)

 public:
  BackGroundWin();

  static constexpr int kDesignWidth = 800;
  static constexpr int kDesignHeight = 600;

  PictureCanvas* Canvas1 = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  platform::StaticText* StaticText2 = nullptr;
  QLineEdit* HeightBox = nullptr;
  platform::StaticText* StaticText3 = nullptr;
  QLineEdit* WidthBox = nullptr;
  platform::StaticText* StaticText1 = nullptr;
  QSlider* RoundSlider = nullptr;
  platform::StaticText* StaticText5 = nullptr;
  ColorSwatch* FillRect = nullptr;
  QPushButton* FillColorButton = nullptr;
  platform::StaticText* StaticText6 = nullptr;
  ColorSwatch* borderRect = nullptr;
  QPushButton* BorderColorButton = nullptr;
  platform::StaticText* StaticText7 = nullptr;
  QLineEdit* BorderWidthField = nullptr;
  platform::StaticText* StaticText4 = nullptr;
  QSlider* bTransSlider = nullptr;
  QPushButton* SetFrontButton = nullptr;
  QPushButton* SetBackButton = nullptr;
  QPushButton* ExportPNGButton = nullptr;
  QGroupBox* GroupBox2 = nullptr;
  platform::Canvas* FrontCanvas = nullptr;
  platform::StaticText* FrontText = nullptr;
  QPushButton* ViewFrontButton = nullptr;
  QGroupBox* GroupBox3 = nullptr;
  platform::Canvas* BackCanvas = nullptr;
  platform::StaticText* BackText = nullptr;
  QPushButton* ViewBackButton = nullptr;

  // The support-folder files once saved; nil before.
  platform::FolderItem frontimage;
  platform::FolderItem backimage;

  // The settings as the controls hold them now.
  background::BoxSettings Settings() const;
  void DrawBox();
  void UpdateWindow();
  void DrawFront(const QImage& picture, const platform::FolderItem& file);
  void DrawBack(const QImage& picture, const platform::FolderItem& file);

  void Open();
  void AddMenuHandlers();
  void RoundSlider_ValueChanged();
  void bTransSlider_ValueChanged();
  void HeightBox_LostFocus();
  void WidthBox_LostFocus();
  void BorderWidthField_LostFocus();
  void FillColorButton_Action();
  void BorderColorButton_Action();
  bool FillRect_MouseDown(int x, int y);
  void FillRect_MouseUp(int x, int y);
  bool borderRect_MouseDown(int x, int y);
  void borderRect_MouseUp(int x, int y);
  void ExportPNGButton_Action();
  void SetFrontButton_Action();
  void SetBackButton_Action();
  void ViewFrontButton_Action();
  void ViewBackButton_Action();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ChooseColor(ColorSwatch* swatch);
  // Saves the drawing as the support-folder file name; raises when it was not
  // written, with the cause when it is one the user can mend.
  platform::FolderItem SaveToSupport(const QString& name);
  void DrawPreview(platform::Canvas* canvas, platform::StaticText* caption, const QImage& picture,
                   const platform::FolderItem& file);

  std::unique_ptr<platform::EdgeLockLayout> locks_;
};
