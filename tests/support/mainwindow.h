#pragma once
// The main window's controls, reached by the names the window gives them
// (tests and benchmarks drive the window through them; the window keeps
// them to itself). A name the window does not hold, or a control of another
// type, stops the program at once with the name rather than failing later
// on a null pointer.
#include <QByteArray>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QtGlobal>
#include <type_traits>

#include "controls/editselectallfield.h"
#include "editor/main_window.h"
#include "editor/syntaxcolorfield.h"
#include "kit/controls.h"
#include "kit/toolbar.h"
#include "kit/windows.h"

template <class T>
T* Control(const Main& m, const char* name) {
  T* control = nullptr;
  if constexpr (std::is_base_of_v<QWidget, T>)
    control = platform::FindControlAs<T>(const_cast<Main*>(&m), QString::fromLatin1(name));
  else
    control = m.findChild<T*>(QString::fromLatin1(name));  // a timer is no widget
  if (!control) qFatal("The main window has no %s named \"%s\"", T::staticMetaObject.className(), name);
  return control;
}

// One accessor per control, named and typed as the window's own member.
#define PELLORA_MAIN_CONTROL(Type, Name, ObjectName) \
  inline Type* Name(const Main& m) { return Control<Type>(m, ObjectName); }

PELLORA_MAIN_CONTROL(platform::PagePanel, PagePanel1, "PagePanel1")
PELLORA_MAIN_CONTROL(platform::StaticText, StaticTextx1, "StaticTextx")  // the array StaticTextx, index 1
PELLORA_MAIN_CONTROL(platform::StaticText, VersionText, "VersionText")
PELLORA_MAIN_CONTROL(platform::ESToolbarController, ToolbarControl, "ToolbarControl")
PELLORA_MAIN_CONTROL(platform::ESToolbarButton, TCLoadAppleButton, "TCLoadAppleButton")
PELLORA_MAIN_CONTROL(platform::ESToolbarEndcap, TCEndCap, "TCEndCap")
PELLORA_MAIN_CONTROL(platform::ESToolbarButton, TCSaveButton, "TCSaveButton")
PELLORA_MAIN_CONTROL(platform::ESToolbarButton, TCSaveAsButton, "TCSaveAsButton")
PELLORA_MAIN_CONTROL(platform::ESToolbarButton, TCWinMgrButton, "TCWinMgrButton")
PELLORA_MAIN_CONTROL(platform::ESToolbarButton, TCPreviewButton, "TCPreviewButton")
PELLORA_MAIN_CONTROL(platform::ESToolbarFlexibleSpace, ESToolbarButton1, "ESToolbarButton1")
PELLORA_MAIN_CONTROL(platform::PopupMenu, FolderPop, "FolderPop")
PELLORA_MAIN_CONTROL(platform::StaticText, RememberText, "RememberText")
PELLORA_MAIN_CONTROL(platform::Listbox, FileBox, "FileBox")
PELLORA_MAIN_CONTROL(platform::BevelButton, UpBevel, "UpBevel")
PELLORA_MAIN_CONTROL(platform::BevelButton, BevelButton1, "BevelButton1")
PELLORA_MAIN_CONTROL(platform::BevelButton, BevelButton2, "BevelButton2")
PELLORA_MAIN_CONTROL(platform::BevelButton, BevelButton3, "BevelButton3")
PELLORA_MAIN_CONTROL(platform::Canvas, Canvas1, "Canvas1")
PELLORA_MAIN_CONTROL(platform::PopupMenu, FilePop, "FilePop")
PELLORA_MAIN_CONTROL(platform::StaticText, WidgetNameText, "WidgetNameText")
PELLORA_MAIN_CONTROL(QPushButton, SaveFileButton, "SaveFileButton")
PELLORA_MAIN_CONTROL(EditSelectAllField, FileNameText, "FileNameText")
PELLORA_MAIN_CONTROL(platform::Canvas, Canvas2, "Canvas2")
PELLORA_MAIN_CONTROL(platform::StaticText, StaticText13, "StaticText13")
PELLORA_MAIN_CONTROL(platform::StaticText, StaticText15, "StaticText15")
PELLORA_MAIN_CONTROL(QTimer, QuitTimer1, "QuitTimer1")
PELLORA_MAIN_CONTROL(platform::ESToolbarButton, TCWinWizButton, "TCWinWizButton")
PELLORA_MAIN_CONTROL(platform::ESToolbarButton, TCcreateButton, "TCcreateButton")
PELLORA_MAIN_CONTROL(platform::ESToolbarButton, TCHelpButton, "TCHelpButton")
PELLORA_MAIN_CONTROL(platform::BevelButton, DeleteButton, "DeleteButton")
PELLORA_MAIN_CONTROL(SyntaxColorField, Editfield1, "Editfield1")
PELLORA_MAIN_CONTROL(platform::ESToolbarButton, TCBackgroundMGR, "TCBackgroundMGR")

#undef PELLORA_MAIN_CONTROL
