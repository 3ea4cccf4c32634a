#pragma once
// The widget wizard: twelve pages that lead from the widget's name to its
// full HTML, style sheet and script, then write a new bundle. The window only
// binds its fields to the wizard model; the model is the truth (a text field
// would turn the starting texts' carriage returns into line feeds).
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <memory>
#include <vector>

#include "kit/controls.h"
#include "kit/windows.h"
#include "wizard/wizardmodel.h"

class WidgetWizardWin : public platform::Window<QWidget> {
  Q_OBJECT
 public:
  WidgetWizardWin();
  ~WidgetWizardWin() override;

  static constexpr int kDesignWidth = 578;
  static constexpr int kDesignHeight = 500;
  static constexpr int kMinWidth = 578;
  static constexpr int kMinHeight = 479;

  // What the fields hold; read it after Pull() when a field may be in edit.
  wizard::WizardModel model;

  // Controls outside the pages.
  platform::PagePanel* TabPanel1 = nullptr;
  QPushButton* PushButton1 = nullptr;  // "Close"
  QPushButton* Backbutton = nullptr;
  QPushButton* nextbutton = nullptr;

  // The control arrays of captions and frames.
  platform::StaticText* StaticTextX(int index) const;
  QGroupBox* GroupBoxX(int index) const;

  // Page 3.
  QPushButton* PushButton3 = nullptr;
  // Page 4.
  QLineEdit* fDisplayName = nullptr;
  QLineEdit* CompanyText = nullptr;
  platform::StaticText* BundleIdentifiertext = nullptr;
  platform::StaticText* BundleNameText = nullptr;
  platform::StaticText* htmlpageNameText = nullptr;
  platform::StaticText* JSpageNameText = nullptr;
  platform::StaticText* CSSpageNameText = nullptr;
  QRadioButton* RadioButton1 = nullptr;
  QRadioButton* RadioButton2 = nullptr;
  QRadioButton* RadioButton3 = nullptr;
  QPushButton* PushButton4 = nullptr;
  // Pages 5 and 6.
  QPlainTextEdit* FrontHTMLField = nullptr;
  QPlainTextEdit* BackHTMLField = nullptr;
  // Page 7.
  platform::StaticText* StaticText12 = nullptr;
  QPushButton* PushButton10 = nullptr;
  QLineEdit* fDefaultBackground = nullptr;
  QPushButton* PushButton6 = nullptr;
  QLineEdit* fHeight = nullptr;
  QLineEdit* fWidth = nullptr;
  QLineEdit* fDefaultBackground1 = nullptr;
  QPushButton* PushButton9 = nullptr;
  QLineEdit* fDefaultIcon = nullptr;
  QPushButton* PushButton2 = nullptr;
  // Page 8.
  QLineEdit* fCloseAtX = nullptr;
  QLineEdit* fCloseAtY = nullptr;
  QLineEdit* fSupportFolder = nullptr;
  QPushButton* PushButton7 = nullptr;
  QLineEdit* fCssfile = nullptr;
  QPushButton* PushButton8 = nullptr;
  QPushButton* PushButton5 = nullptr;
  // Pages 9 to 12.
  QPlainTextEdit* EditField1 = nullptr;
  QPlainTextEdit* fMainPLIST = nullptr;
  QPlainTextEdit* fMainJS = nullptr;
  QPlainTextEdit* fMainCSS = nullptr;
  QPlainTextEdit* fMainHTML = nullptr;

  // Window event.
  void Open();

  // Handlers.
  void nextbutton_Action();
  void Backbutton_Action();
  void PushButton1_Action();
  void PushButton4_Action();
  void PushButton5_Action();
  void fDisplayName_TextChange();
  void CompanyText_TextChange();
  void FrontHTMLField_TextChange();
  void BackHTMLField_TextChange();
  void fDisplayName_LostFocus();
  void FrontHTMLField_LostFocus();
  void BackHTMLField_LostFocus();
  void PushButton6_Action();
  void PushButton9_Action();
  void PushButton2_Action();
  void PushButton7_Action();
  void PushButton8_Action();
  void PushButton3_Action();
  void PushButton10_Action();

  // Takes what the user typed into the model.
  void Pull();
  // Shows in the fields what the model now holds.
  void Push();
  // Fills the fields of the page now shown that Push left for later.
  void PushShownPage();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // Return and Enter press the default button, Next.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct Binding;
  void CreateControls();
  void AttachHandlers();
  void Bind(QWidget* control, QString wizard::WizardModel::*field);
  // The wizard model operations, with the fields pulled before and pushed after.
  template <class F>
  void Operate(F&& operation);
  void FillPlist();
  void Rename();
  // Writes the bundle; false when it failed (the wizard then stays as it is).
  bool Create();

  std::vector<platform::StaticText*> staticTextX_;
  std::vector<QGroupBox*> groupBoxX_;
  std::vector<Binding> bindings_;
  QSet<QWidget*> edited_;
  bool pushing_ = false;
  bool creating_ = false;
  std::unique_ptr<platform::EdgeLockLayout> locks_;
};
