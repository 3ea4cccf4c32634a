// The main window's toolbar: item set-up and actions.
#include "editor/loadwidgetwindow.h"
#include "editor/main_window.h"
#include "kit/windows.h"
#include "shell/commands.h"
#include "shell/pictures.h"

using platform::Guard;

// Fills a table of toolbar operations, each entry a lambda that captures this and calls the
// window's own method. The button actions below call through the member operations rather than
// these methods directly, so a table with other entries changes what those buttons do, and no
// entry may be called after the window is gone.
Main::Operations Main::OwnOperations() {
  Operations c;
  // The chooser runs modally within this window; the load button's action relies on it having set
  // NewWidgetItem by the time the call returns.
  c.ShowLoadWidgetChooser = [this] { LoadWidgetWindow::ShowModalWithin(this); };
  c.LoadWidget = [this](const platform::FolderItem& item) { LoadWidget(item); };
  c.SaveWidget = [this] { SaveWidget(); };
  c.SaveWidgetAs = [this] { SaveWidgetAs(); };
  c.PreviewWidget = [this] { PreviewWidget(); };
  c.BuildAndPreview = [this] { BuildAndPreview(); };
  return c;
}

void Main::ToolbarControl_Open() {
  Guard(QStringLiteral("error in ToolbarControl.open"), [&] {
    // Pins the toolbar to the left edge at its current height and vertical position, and widens it
    // to the content's width.
    ToolbarControl->move(0, ToolbarControl->y());
    ToolbarControl->resize(Content()->width(), ToolbarControl->height());
    ToolbarControl->showCM = false;
  });
}

// Each _Open handler sets itemIndex and passes the same number as SetupButton's first argument;
// the two must stay equal, and the numbers run from 1 to 10 across the toolbar items set up here.
void Main::TCLoadAppleButton_Open() {
  Guard(QStringLiteral("error in TCNewButton.open"), [&] {
    TCLoadAppleButton->itemIndex = 1;
    TCLoadAppleButton->SetupButton(1, pictures::BARfolderWidget(), pictures::BARfolderWidget1(),
                                   QStringLiteral("Load Widget"), QStringLiteral("Load Widget"));
    // Only the Load and Save buttons are enabled explicitly here; the other _Open handlers leave
    // their enabled state as it is.
    TCLoadAppleButton->setEnabled(true);
  });
}

void Main::TCLoadAppleButton_Action() {
  Guard(QStringLiteral("error in TCNewButton.action"), [&] {
    // The chooser has finished before LoadWidget runs, so this call reads the item the chooser
    // left in NewWidgetItem.
    operations.ShowLoadWidgetChooser();
    // Also after a cancel: the chooser then leaves nil, which loads nothing.
    operations.LoadWidget(NewWidgetItem);
  });
}

void Main::TCSaveButton_Open() {
  Guard(QStringLiteral("error in TCLoadButton.open"), [&] {
    TCSaveButton->itemIndex = 2;
    TCSaveButton->SetupButton(2, pictures::BARsaveWidget(), pictures::BARsaveWidget1(),
                              QStringLiteral("Save Widget"), QStringLiteral("Save Widget"));
    TCSaveButton->setEnabled(true);
  });
}

void Main::TCSaveButton_Action() {
  Guard(QStringLiteral("error in tcsavebutton.action"), [&] { operations.SaveWidget(); });
}

void Main::TCSaveAsButton_Open() {
  Guard(QStringLiteral("error in TCOptionsButton.open"), [&] {
    TCSaveAsButton->itemIndex = 3;
    TCSaveAsButton->SetupButton(3, pictures::BARsaveWidget(), pictures::BARsaveWidget1(),
                                QStringLiteral("Save Widget As"), QStringLiteral("Save Widget As New Name in SandBox"));
  });
}

void Main::TCSaveAsButton_Action() {
  Guard(QStringLiteral("error in TCOptionsButton.action"), [&] { operations.SaveWidgetAs(); });
}

void Main::TCWinWizButton_Open() {
  Guard(QStringLiteral("error in TCConfigButton.open"), [&] {
    TCWinWizButton->itemIndex = 4;
    TCWinWizButton->SetupButton(4, pictures::BARwidetwizard(), pictures::BARwidetwizard1(),
                                QStringLiteral("Widget Wizard"), QStringLiteral("Widget Wizard"));
  });
}

void Main::TCWinWizButton_Action() {
  // Captures nothing and goes straight to the shared command, so this button ignores the
  // operations table; the Manager, Background Maker and Help buttons do the same.
  Guard(QStringLiteral("error in TCConfigButton.Action"), [] { Run(::Commands().ShowWidgetWizard); });
}

void Main::TCWinMgrButton_Open() {
  Guard(QStringLiteral("error in TCConfigButton.open"), [&] {
    TCWinMgrButton->itemIndex = 5;
    TCWinMgrButton->SetupButton(5, pictures::BARfinderWidget(), pictures::BARfinderWidget1(),
                                QStringLiteral("Widget Manager"), QStringLiteral("Widget Manager"));
  });
}

void Main::TCWinMgrButton_Action() {
  Guard(QStringLiteral("error in TCConfigButton.Action"), [] { Run(::Commands().ShowWidgetManager); });
}

void Main::TCBackgroundMGR_Open() {
  Guard(QStringLiteral("error in TCConfigButton.open"), [&] {
    TCBackgroundMGR->itemIndex = 6;
    // One picture is both the icon and its mask.
    const QPixmap picture = pictures::BARwidetBackgroundWizard();
    TCBackgroundMGR->SetupButton(6, picture, picture, QStringLiteral("Background Maker"),
                                 QStringLiteral("Background Maker"));
  });
}

void Main::TCBackgroundMGR_Action() {
  Guard(QStringLiteral("error in TCConfigButton.Action"), [] { Run(::Commands().ShowBackgroundMaker); });
}

void Main::TCPreviewButton_Open() {
  Guard(QStringLiteral("error in TCHelpButton.open"), [&] {
    TCPreviewButton->itemIndex = 7;
    TCPreviewButton->SetupButton(7, pictures::BARsafari(), pictures::BARsafari1(), QStringLiteral("Preview"),
                                 QStringLiteral("Preview your Widget"));
  });
}

void Main::TCPreviewButton_Action() {
  Guard(QStringLiteral("Error in PreviewButton"), [&] { operations.PreviewWidget(); });
}

void Main::TCcreateButton_Open() {
  Guard(QStringLiteral("error in TCConfigButton.open"), [&] {
    TCcreateButton->itemIndex = 8;
    TCcreateButton->SetupButton(8, pictures::BARWidgetHammar(), pictures::BARWidgetHammar1(),
                                QStringLiteral("Build & Preview"),
                                QStringLiteral("Save, Build & Preview widget in dashboard"));
  });
}

void Main::TCcreateButton_Action() {
  Guard(QStringLiteral("error in TCConfigButton.Action"), [&] { operations.BuildAndPreview(); });
}

void Main::ESToolbarButton1_Open() {
  // The space item gets only an index, 9, which sits between Build & Preview (8) and Help (10); it
  // has no picture and no label.
  Guard(QStringLiteral("error in ESToolbarButton1.open"), [&] { ESToolbarButton1->itemIndex = 9; });
}

// Gives the width the space item must take so that Help and the end cap end flush with the right
// edge. For example, with content 800 wide, Help 40, end cap 10 and the create button at x 500 and
// 60 wide, it is 800 − 50 − 560 = 190. A narrow window makes the result negative, and it is
// returned as it is. When the computation throws, GuardOr gives 0.
int Main::ESToolbarButton1_GetSubWidth() {
  return platform::GuardOr(QStringLiteral("error in ESToolbarButton1.GetSubWidth"), 0, [&] {
    // The room between the last button before the space and the point from
    // which the Help button and the end cap end flush with the right edge.
    return Content()->width() - (TCHelpButton->width() + TCEndCap->width()) -
           (TCcreateButton->x() + TCcreateButton->width());
  });
}

void Main::TCHelpButton_Open() {
  Guard(QStringLiteral("error in TCHelpButton.open"), [&] {
    TCHelpButton->itemIndex = 10;
    TCHelpButton->SetupButton(10, pictures::BARhelp(), pictures::BARhelp1(), QStringLiteral("Help"),
                              QStringLiteral("Help"));
  });
}

void Main::TCHelpButton_Action() {
  // Runs the same help command as the ToolbarHelp menu handler, so both ways of asking for help
  // reach one place.
  Guard(QStringLiteral("Error in PreviewButton"), [] { Run(::Commands().ShowHelp); });
}
