/*
 * Builds the Save As prompt and hands its answer to Main through NewWidgetName. Save stores the
 * field's text there and marks the prompt as saved. Cancel, Esc and any other way of closing it
 * leave the name empty, so a reader afterwards sees a name only when Save was pressed.
 */
#include "editor/widgetsaveaswin.h"

#include "editor/main_window.h"

WidgetSaveAsWin::WidgetSaveAsWin() : Window(Main::Existing()) {
  setObjectName(QStringLiteral("WidgetSaveAsWin"));
  setWindowTitle(QStringLiteral("Save As"));
  setMinimumSize(64, 64);
  resize(501, 90);
  setFont(platform::SystemFont());

  StaticText1 = platform::PlaceControl(new platform::StaticText(this), "StaticText1", 20, 14, 293, 21);
  StaticText1->SetText(QStringLiteral("Give a New Widget Name:"));
  EditField1 = platform::PlaceControl(new QLineEdit(this), "EditField1", 325, 14, 156, 22);
  PushButton2 = platform::PlaceControl(new QPushButton(QStringLiteral("Cancel"), this), "PushButton2", 20, 53, 69, 20);
  // Keeps Cancel from becoming the default button when it takes focus, so Return always stays with
  // Save.
  PushButton2->setAutoDefault(false);
  SaveButton = platform::PlaceControl(new QPushButton(QStringLiteral("Save"), this), "SaveButton", 412, 53, 69, 20);
  // Return confirms.
  SaveButton->setDefault(true);
  connect(SaveButton, &QPushButton::clicked, this, [this] { SaveButton_Action(); });
  connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Action(); });
  EditField1->setFocus();
}

WidgetSaveAsWin& WidgetSaveAsWin::Instance() { return platform::Instance<WidgetSaveAsWin>(); }

WidgetSaveAsWin* WidgetSaveAsWin::Existing() { return platform::ExistingInstance<WidgetSaveAsWin>(); }

void WidgetSaveAsWin::SaveButton_Action() {
  Main::Get().NewWidgetName = EditField1->text();
  // Closed reads this flag, and without it Closed would clear the name just stored.
  saved_ = true;
  Close();
}

void WidgetSaveAsWin::PushButton2_Action() {
  EditField1->clear();
  Main::Get().NewWidgetName = QString();
  Close();
}

void WidgetSaveAsWin::reject() { PushButton2_Action(); }

void WidgetSaveAsWin::Closed() {
  // Never makes a main window while the program ends.
  Main* main = Main::Existing();
  if (!saved_ && main) main->NewWidgetName = QString();
}
