// The main window's toolbar: its items, their pictures, captions and tooltips,
// the layout at the design size and when narrow (end cap and its menu), the
// actions and their error texts, and the kit's refusal to start.
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "editor/main_window.h"
#include "platform/errors.h"
#include "kit/toolbar.h"
#include "kit/windows.h"
#include "app/app.h"
#include "shell/pictures.h"
#include "support/commands.h"
#include "support/fixture.h"
#include "support/mainwindow.h"

using platform::ESToolbarButton;
using platform::ESToolbarController;
using platform::ESToolbarEndcap;
using platform::ESToolbarFlexibleSpace;
using platform::FolderItem;

namespace {

// Looks the button up by object name among the toolbar controller's children, so any button the
// main window placed on it can be reached by name; findChild gives null when no child has that
// name.
ESToolbarButton* Button(Main& main, const QString& name) {
  return ToolbarControl(main)->findChild<ESToolbarButton*>(name);
}

// Keeps the buttons' list order, so comparing the result against an expected list checks both
// which buttons are there and their sequence.
QStringList Names(const QList<ESToolbarButton*>& buttons) {
  QStringList names;
  for (auto* b : buttons) names << b->objectName();
  return names;
}

// Expected left-to-right order at the design size, item indexes 1 to 8 and then Help at 10; the
// flexible space, which holds place 9, is left out because it is reached through ESToolbarButton1.
const QStringList kButtonOrder = {"TCLoadAppleButton", "TCSaveButton",    "TCSaveAsButton",
                                  "TCWinWizButton",    "TCWinMgrButton",  "TCBackgroundMGR",
                                  "TCPreviewButton",   "TCcreateButton",  "TCHelpButton"};

// The height stays as it is; Resized is called straight after the resize so the positions the
// tests read next follow the new width.
void SetToolbarWidth(Main& main, int width) {
  ToolbarControl(main)->resize(width, ToolbarControl(main)->height());
  ToolbarControl(main)->Resized();
}

// A copy of the application's pictures in a folder, without some numbers.
QString CopyPicturesWithout(const QString& root, const QList<int>& missing) {
  // The cursors folder is created too but left empty; only the pictures folder gets files.
  QDir().mkpath(root + "/pictures");
  QDir().mkpath(root + "/cursors");
  // Each picture is copied from the built-in resources under its number, skipping the given
  // numbers; with {203} the copy has every picture except 203.png, the Save buttons' icon.
  for (int n : pictures::PictureNumbers())
    if (!missing.contains(n)) QFile::copy(QString(":/pictures/%1.png").arg(n), QString("%1/pictures/%2.png").arg(root).arg(n));
  return root;
}

}  // namespace

// Tests that call Start get a fresh environment and running application, and cleanup tears both
// down after each test; the other tests build a bare ESToolbarController of their own.
class ToolbarTest : public QObject {
  Q_OBJECT
 private slots:
  // QtTest calls this after every test function, including those that never called Start, so every
  // step must tolerate empty pointers.
  void cleanup();

  void allItemsShowAtTheDesignSize();
  // The _data functions add rows, and QtTest runs the matching test once per row.
  void buttonsCarryTheirPicturesCaptionsAndTags_data();
  void buttonsCarryTheirPicturesCaptionsAndTags();
  void captionsShowTheirAmpersand();
  void narrowToolbarHidesFromTheRight();
  void endcapMenuRunsHiddenButtons_data();
  void endcapMenuRunsHiddenButtons();
  void widerWindowKeepsHelpAtTheRightEnd();
  void clicksRunActions_data();
  void clicksRunActions();
  void contextClickOpensNoMenu();
  void activationKeepsTheToolbarEnabled();

  void openHandlersReportFailures_data();
  void openHandlersReportFailures();
  void maskDecidesWhichPixelsAreDrawn();
  void kitRefusesToStart_data();
  void kitRefusesToStart();
  void missingIconStopsTheApplication();
  void displayModesHaveTheirHeights_data();
  void displayModesHaveTheirHeights();

 private:
  // Created by Start before the application and reset after it in cleanup.
  std::unique_ptr<TestEnvironment> env_;
  std::unique_ptr<RunningApp> app_;
  // The environment is built first, then the application, which is the reverse of the order
  // cleanup uses to destroy them.
  void Start() {
    env_ = std::make_unique<TestEnvironment>();
    app_ = std::make_unique<RunningApp>();
  }
};

void ToolbarTest::cleanup() {
  // Windows other than the main one are closed while the application still exists, before it is
  // destroyed.
  if (app_) CloseAllWindowsExcept(&app_->main());
  // The application goes before the environment it was started in.
  app_.reset();
  env_.reset();
}

void ToolbarTest::allItemsShowAtTheDesignSize() {
  Start();
  Main& main = app_->main();
  // The main window's content starts at the design size, and the toolbar measurements below hold
  // for that size.
  QCOMPARE(main.Content()->size(), QSize(Main::kDesignWidth, Main::kDesignHeight));
  ESToolbarController* bar = ToolbarControl(main);
  QCOMPARE(bar->geometry().left(), 0);
  QCOMPARE(bar->width(), 837);
  QCOMPARE(bar->height(), 57);
  QVERIFY(!bar->showCM);
  QVERIFY(bar->isEnabled());

  // Left to right in index order, the space between Build and Help.
  int right = 0;
  for (const QString& name : kButtonOrder) {
    ESToolbarButton* b = Button(main, name);
    QVERIFY2(b->isVisible(), qPrintable(name));
    QVERIFY2(b->x() >= right, qPrintable(name));
    // The flexible space begins exactly where Build ends, and Help begins exactly where the space
    // ends, so the space takes up the whole gap.
    if (name == "TCHelpButton") {
      QCOMPARE(ESToolbarButton1(main)->x(), right);
      QCOMPARE(b->x(), ESToolbarButton1(main)->x() + ESToolbarButton1(main)->width());
    }
    right = b->x() + b->width();
  }
  QCOMPARE(ESToolbarButton1(main)->itemIndex, 9);
  QVERIFY(ESToolbarButton1(main)->width() >= 0);
  // The space's width is whatever the main window's ESToolbarButton1_GetSubWidth reports.
  QCOMPARE(ESToolbarButton1(main)->width(), main.ESToolbarButton1_GetSubWidth());
  // Help and the end cap's place end flush with the right edge.
  QCOMPARE(TCHelpButton(main)->x() + TCHelpButton(main)->width(), 837 - ESToolbarEndcap::kWidth);
  QVERIFY(!TCEndCap(main)->isVisible());
  QVERIFY(bar->HiddenButtons().isEmpty());
  QVERIFY(env_->messages.messages.isEmpty());
}

void ToolbarTest::buttonsCarryTheirPicturesCaptionsAndTags_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("index");
  QTest::addColumn<int>("icon");
  QTest::addColumn<int>("mask");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QString>("tag");
  // icon and mask are picture numbers looked up through pictures::ByNumber; index 9 has no row
  // because it belongs to the flexible space.
  QTest::newRow("load") << "TCLoadAppleButton" << 1 << 200 << 205 << "Load Widget" << "Load Widget";
  QTest::newRow("save") << "TCSaveButton" << 2 << 203 << 199 << "Save Widget" << "Save Widget";
  // Save and Save As share pictures 203 and 199 and differ only in caption and tag.
  QTest::newRow("save as") << "TCSaveAsButton" << 3 << 203 << 199 << "Save Widget As"
                           << "Save Widget As New Name in SandBox";
  QTest::newRow("wizard") << "TCWinWizButton" << 4 << 207 << 208 << "Widget Wizard" << "Widget Wizard";
  QTest::newRow("manager") << "TCWinMgrButton" << 5 << 202 << 206 << "Widget Manager" << "Widget Manager";
  QTest::newRow("background, one picture as icon and mask")
      << "TCBackgroundMGR" << 6 << 212 << 212 << "Background Maker" << "Background Maker";
  QTest::newRow("preview") << "TCPreviewButton" << 7 << 204 << 201 << "Preview" << "Preview your Widget";
  QTest::newRow("build") << "TCcreateButton" << 8 << 210 << 209 << "Build & Preview"
                         << "Save, Build & Preview widget in dashboard";
  QTest::newRow("help") << "TCHelpButton" << 10 << 177 << 186 << "Help" << "Help";
}

void ToolbarTest::buttonsCarryTheirPicturesCaptionsAndTags() {
  QFETCH(QString, name);
  QFETCH(int, index);
  QFETCH(int, icon);
  QFETCH(int, mask);
  QFETCH(QString, caption);
  QFETCH(QString, tag);
  Start();
  ESToolbarButton* b = Button(app_->main(), name);
  QVERIFY(b);
  QCOMPARE(b->itemIndex, index);
  QCOMPARE(b->Caption(), caption);
  QCOMPARE(b->HelpTag(), tag);
  // The help tag doubles as the tooltip.
  QCOMPARE(b->toolTip(), tag);
  // The same picture objects the picture items hand out.
  QCOMPARE(b->Icon().cacheKey(), pictures::ByNumber(icon).cacheKey());
  QCOMPARE(b->Mask().cacheKey(), pictures::ByNumber(mask).cacheKey());
  // DrawnIcon is the icon after the mask has been applied.
  QVERIFY(!b->DrawnIcon().isNull());
  QVERIFY(b->isEnabled());
}

void ToolbarTest::captionsShowTheirAmpersand() {
  // Drawn as written: "Build & Preview" is not "Build  Preview" with a mnemonic.
  ESToolbarController bar;
  bar.resize(300, 57);
  auto* withAmpersand = new ESToolbarButton(&bar);
  auto* without = new ESToolbarButton(&bar);
  QPixmap icon(32, 32);
  icon.fill(Qt::blue);
  // The mask is an empty pixmap and the help tag is empty; only the captions differ, "&" against a
  // space.
  withAmpersand->SetupButton(1, icon, QPixmap(), "Build & Preview", "");
  without->SetupButton(2, icon, QPixmap(), "Build  Preview", "");
  withAmpersand->resize(110, 53);
  without->resize(110, 53);
  // If "&" were taken as a mnemonic marker, both captions would draw the same text, so images that
  // differ show the ampersand is drawn.
  QVERIFY(withAmpersand->grab().toImage() != without->grab().toImage());
  // The ampersand caption may be narrower than the two-space one by at most one pixel.
  QVERIFY(withAmpersand->LayoutWidth(0) > without->LayoutWidth(0) - 2);
}

void ToolbarTest::narrowToolbarHidesFromTheRight() {
  Start();
  Main& main = app_->main();
  // At 500 pixels the buttons no longer fit, so some have to go into the end cap.
  SetToolbarWidth(main, 500);
  const QList<ESToolbarButton*> hidden = ToolbarControl(main)->HiddenButtons();
  QVERIFY(!hidden.isEmpty());
  // A run of buttons at the right end, Help among them; everything before shows.
  const QStringList hiddenNames = Names(hidden);
  // The hidden buttons must be exactly the last N names in order; with three hidden that means
  // Preview, Build and Help.
  QCOMPARE(hiddenNames, kButtonOrder.mid(kButtonOrder.size() - hidden.size()));
  for (const QString& name : kButtonOrder) {
    ESToolbarButton* b = Button(main, name);
    QCOMPARE(b->isVisible(), !hiddenNames.contains(name));
    // Buttons that stay visible must end before the place the end cap takes at the right edge.
    if (b->isVisible()) QVERIFY(b->x() + b->width() <= 500 - ESToolbarEndcap::kWidth);
  }
  // The flexible space hides along with the buttons.
  QVERIFY(!ESToolbarButton1(main)->isVisible());
  QVERIFY(TCEndCap(main)->isVisible());
  QCOMPARE(TCEndCap(main)->x(), 500 - ESToolbarEndcap::kWidth);

  // Room again: everything shows in place, the end cap goes.
  SetToolbarWidth(main, 837);
  QVERIFY(ToolbarControl(main)->HiddenButtons().isEmpty());
  for (const QString& name : kButtonOrder) QVERIFY(Button(main, name)->isVisible());
  QVERIFY(!TCEndCap(main)->isVisible());
  QCOMPARE(TCHelpButton(main)->x() + TCHelpButton(main)->width(), 837 - ESToolbarEndcap::kWidth);
}

void ToolbarTest::endcapMenuRunsHiddenButtons_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<QStringList>("calls");
  // Each row names a button that is hidden at 250 pixels and the single command its menu entry
  // must run.
  QTest::newRow("build") << "TCcreateButton" << QStringList{"BuildAndPreview"};
  QTest::newRow("preview") << "TCPreviewButton" << QStringList{"PreviewWidget"};
  QTest::newRow("help") << "TCHelpButton" << QStringList{"ShowHelp"};
  QTest::newRow("save as") << "TCSaveAsButton" << QStringList{"SaveWidgetAs"};
}

void ToolbarTest::endcapMenuRunsHiddenButtons() {
  QFETCH(QString, button);
  QFETCH(QStringList, calls);
  Start();
  Main& main = app_->main();
  // The recorder is installed before any click, so every command the toolbar runs is logged by
  // name in calls.
  CommandRecorder recorder;
  recorder.Install(main);
  // At 250 pixels all four buttons named in the rows are hidden, which the next check confirms.
  SetToolbarWidth(main, 250);
  const QList<ESToolbarButton*> hidden = ToolbarControl(main)->HiddenButtons();
  QVERIFY(Names(hidden).contains(button));

  QTest::mouseClick(TCEndCap(main), Qt::LeftButton);
  QMenu* menu = TCEndCap(main)->Menu();
  QVERIFY(menu);
  // The popup may show only after events are processed, so the check retries.
  QTRY_VERIFY(menu->isVisible());
  // The menu lists the hidden buttons in order, captions as written.
  QStringList listed, expected;
  for (QAction* a : menu->actions()) listed << a->text();
  // Menu texts double each "&" so the caption shows literally rather than as a mnemonic: "Build &
  // Preview" becomes "Build && Preview".
  for (ESToolbarButton* b : hidden) expected << QString(b->Caption()).replace("&", "&&");
  QCOMPARE(listed, expected);
  QVERIFY(listed.contains("Build && Preview"));

  QAction* entry = nullptr;
  // Menu actions carry the object name of the button they stand for.
  for (QAction* a : menu->actions())
    if (a->objectName() == button) entry = a;
  QVERIFY(entry);
  // Clicks the middle of the entry's rectangle, as a user would.
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
  QTRY_VERIFY(!menu->isVisible());
  // Choosing the entry runs exactly that button's command and nothing else.
  QCOMPARE(recorder.calls, calls);
  QVERIFY(env_->messages.messages.isEmpty());
}

void ToolbarTest::widerWindowKeepsHelpAtTheRightEnd() {
  Start();
  Main& main = app_->main();
  main.resize(1100, main.height());
  // The content area follows the window resize through events, so the check waits for it.
  QTRY_COMPARE(main.Content()->width(), 1100);
  QCOMPARE(ToolbarControl(main)->width(), 1100);
  QCOMPARE(ToolbarControl(main)->height(), 57);
  // Even at 1100 pixels Help stays flush right and the extra width goes to the flexible space;
  // nothing is hidden.
  QCOMPARE(TCHelpButton(main)->x() + TCHelpButton(main)->width(), 1100 - ESToolbarEndcap::kWidth);
  QVERIFY(ToolbarControl(main)->HiddenButtons().isEmpty());
  QVERIFY(!TCEndCap(main)->isVisible());
  // Shrinking back restores the design-size layout.
  main.resize(Main::kDesignWidth, main.height());
  QTRY_COMPARE(ToolbarControl(main)->width(), Main::kDesignWidth);
  QCOMPARE(TCHelpButton(main)->x() + TCHelpButton(main)->width(), 837 - ESToolbarEndcap::kWidth);
  QVERIFY(ToolbarControl(main)->HiddenButtons().isEmpty());
  QVERIFY(env_->messages.messages.isEmpty());
}

void ToolbarTest::clicksRunActions_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("failing");  // or "picks <bundle>": what the chooser leaves
  QTest::addColumn<QStringList>("calls");
  QTest::addColumn<QStringList>("messages");
  const QStringList none;
  QTest::newRow("load: chooser, then LoadWidget with what it left")
      << "TCLoadAppleButton" << "" << QStringList{"chooser", "LoadWidget(nil)"} << none;
  QTest::newRow("load: the bundle the chooser picked")
      << "TCLoadAppleButton" << "picks Clock.wdgt" << QStringList{"chooser", "LoadWidget(Clock.wdgt)"} << none;
  // When the chooser itself fails, LoadWidget is never called and only the fixed text is reported.
  QTest::newRow("load fails") << "TCLoadAppleButton" << "chooser" << QStringList{"chooser"}
                              << QStringList{"error in TCNewButton.action"};
  QTest::newRow("save") << "TCSaveButton" << "" << QStringList{"SaveWidget"} << none;
  // Each failing command yields its handler's own fixed message; several handlers share one text.
  QTest::newRow("save fails") << "TCSaveButton" << "SaveWidget" << QStringList{"SaveWidget"}
                              << QStringList{"error in tcsavebutton.action"};
  QTest::newRow("save as") << "TCSaveAsButton" << "" << QStringList{"SaveWidgetAs"} << none;
  QTest::newRow("save as fails") << "TCSaveAsButton" << "SaveWidgetAs" << QStringList{"SaveWidgetAs"}
                                 << QStringList{"error in TCOptionsButton.action"};
  QTest::newRow("preview") << "TCPreviewButton" << "" << QStringList{"PreviewWidget"} << none;
  QTest::newRow("preview fails") << "TCPreviewButton" << "PreviewWidget" << QStringList{"PreviewWidget"}
                                 << QStringList{"Error in PreviewButton"};
  QTest::newRow("build") << "TCcreateButton" << "" << QStringList{"BuildAndPreview"} << none;
  QTest::newRow("build fails") << "TCcreateButton" << "BuildAndPreview" << QStringList{"BuildAndPreview"}
                               << QStringList{"error in TCConfigButton.Action"};
  QTest::newRow("wizard") << "TCWinWizButton" << "" << QStringList{"ShowWidgetWizard"} << none;
  QTest::newRow("wizard fails") << "TCWinWizButton" << "ShowWidgetWizard" << QStringList{"ShowWidgetWizard"}
                                << QStringList{"error in TCConfigButton.Action"};
  QTest::newRow("manager") << "TCWinMgrButton" << "" << QStringList{"ShowWidgetManager"} << none;
  QTest::newRow("manager fails") << "TCWinMgrButton" << "ShowWidgetManager" << QStringList{"ShowWidgetManager"}
                                 << QStringList{"error in TCConfigButton.Action"};
  QTest::newRow("background maker") << "TCBackgroundMGR" << "" << QStringList{"ShowBackgroundMaker"} << none;
  QTest::newRow("background maker fails") << "TCBackgroundMGR" << "ShowBackgroundMaker"
                                          << QStringList{"ShowBackgroundMaker"}
                                          << QStringList{"error in TCConfigButton.Action"};
  QTest::newRow("help") << "TCHelpButton" << "" << QStringList{"ShowHelp"} << none;
  QTest::newRow("help fails") << "TCHelpButton" << "ShowHelp" << QStringList{"ShowHelp"}
                              << QStringList{"Error in PreviewButton"};
}

void ToolbarTest::clicksRunActions() {
  QFETCH(QString, button);
  QFETCH(QString, failing);
  QFETCH(QStringList, calls);
  QFETCH(QStringList, messages);
  Start();
  Main& main = app_->main();
  CommandRecorder recorder;
  // A "picks" row makes a real Clock.wdgt folder and sets it as the chooser's answer; otherwise
  // the column names the command that should fail, and an empty value means none fails.
  if (failing.startsWith("picks ")) recorder.chooserAnswer = FolderItem(env_->makeFolder(env_->root() + "/Clock.wdgt"));
  else recorder.failing = failing;
  recorder.Install(main);
  // The window count before the click, to check afterwards that no window was left open.
  const int windows = QApplication::topLevelWidgets().size();
  // Nothing is loaded: every button is live all the same.
  QVERIFY(main.Widget().IsNil());
  QTest::mouseClick(Button(main, button), Qt::LeftButton);
  QCOMPARE(recorder.calls, calls);
  QCOMPARE(env_->messages.messages, messages);
  QCOMPARE(QApplication::topLevelWidgets().size(), windows);

  // A press that leaves the button before release does nothing.
  recorder.calls.clear();
  env_->messages.messages.clear();
  QTest::mousePress(Button(main, button), Qt::LeftButton);
  // Releasing at (-5, -5) puts the pointer outside the button, which cancels the click.
  QTest::mouseRelease(Button(main, button), Qt::LeftButton, {}, QPoint(-5, -5));
  QVERIFY(recorder.calls.isEmpty());
}

void ToolbarTest::contextClickOpensNoMenu() {
  Start();
  Main& main = app_->main();
  // Both the toolbar and one of its buttons get a context-menu event, and neither may open a
  // popup.
  for (QWidget* target : {static_cast<QWidget*>(ToolbarControl(main)), static_cast<QWidget*>(TCSaveButton(main))}) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), target->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(target, &event);
    QVERIFY(!QApplication::activePopupWidget());
  }
  // The main window's toolbar stays in view 0, icons with captions, and stays shown.
  QCOMPARE(ToolbarControl(main)->View(), 0);
  QVERIFY(ToolbarControl(main)->isVisible());

  // The kit does offer its view menu where it is switched on.
  ESToolbarController bar;
  bar.resize(200, 57);
  bar.show();
  QVERIFY(QTest::qWaitForWindowExposed(&bar));
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), bar.mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(&bar, &event);
  // The popup may come up only after events are processed; it is closed afterwards so it does not
  // carry into later tests.
  QTRY_VERIFY(QApplication::activePopupWidget());
  QApplication::activePopupWidget()->close();
}

void ToolbarTest::activationKeepsTheToolbarEnabled() {
  Start();
  Main& main = app_->main();
  // Activation turns a disabled toolbar back on, and deactivation leaves it on.
  ToolbarControl(main)->Enable(false);
  main.Activate();
  QVERIFY(ToolbarControl(main)->isEnabled());
  main.Deactivate();
  QVERIFY(ToolbarControl(main)->isEnabled());
}

// ---------------------------------------------------------------------------

void ToolbarTest::openHandlersReportFailures_data() {
  QTest::addColumn<QString>("handler");
  QTest::addColumn<QString>("message");
  // Each Open handler has its own fixed failure text, and several texts name other buttons or are
  // shared.
  QTest::newRow("load") << "TCLoadAppleButton_Open" << "error in TCNewButton.open";
  QTest::newRow("save") << "TCSaveButton_Open" << "error in TCLoadButton.open";
  QTest::newRow("save as") << "TCSaveAsButton_Open" << "error in TCOptionsButton.open";
  QTest::newRow("wizard") << "TCWinWizButton_Open" << "error in TCConfigButton.open";
  QTest::newRow("manager") << "TCWinMgrButton_Open" << "error in TCConfigButton.open";
  QTest::newRow("background") << "TCBackgroundMGR_Open" << "error in TCConfigButton.open";
  QTest::newRow("preview") << "TCPreviewButton_Open" << "error in TCHelpButton.open";
  QTest::newRow("build") << "TCcreateButton_Open" << "error in TCConfigButton.open";
  QTest::newRow("help") << "TCHelpButton_Open" << "error in TCHelpButton.open";
}

void ToolbarTest::openHandlersReportFailures() {
  // With no resource data at all, the picture items raise; each Open handler
  // shows its own fixed text and ends.
  QFETCH(QString, handler);
  QFETCH(QString, message);
  Start();
  Main& main = app_->main();
  // A store pointed at a folder that does not exist, so every picture lookup through it fails.
  pictures::Store nothing(env_->root() + "/no-resources");
  // Override makes the empty store the one in effect, so the handlers below fetch their pictures
  // from it.
  platform::Override<pictures::Store> nothingInEffect(&nothing);
  // Maps a row's handler name to its call, so a single test body can cover all nine Open handlers.
  const QHash<QString, std::function<void()>> handlers = {
      {"TCLoadAppleButton_Open", [&] { main.TCLoadAppleButton_Open(); }},
      {"TCSaveButton_Open", [&] { main.TCSaveButton_Open(); }},
      {"TCSaveAsButton_Open", [&] { main.TCSaveAsButton_Open(); }},
      {"TCWinWizButton_Open", [&] { main.TCWinWizButton_Open(); }},
      {"TCWinMgrButton_Open", [&] { main.TCWinMgrButton_Open(); }},
      {"TCBackgroundMGR_Open", [&] { main.TCBackgroundMGR_Open(); }},
      {"TCPreviewButton_Open", [&] { main.TCPreviewButton_Open(); }},
      {"TCcreateButton_Open", [&] { main.TCcreateButton_Open(); }},
      {"TCHelpButton_Open", [&] { main.TCHelpButton_Open(); }},
  };
  handlers.value(handler)();
  QCOMPARE(env_->messages.messages, QStringList{message});
  // The handlers without pictures have nothing to fail on.
  env_->messages.messages.clear();
  // The flexible space's and the controller's Open handlers fetch no pictures, so the empty store
  // gives them nothing to report.
  main.ESToolbarButton1_Open();
  main.ToolbarControl_Open();
  QVERIFY(env_->messages.messages.isEmpty());
}

void ToolbarTest::maskDecidesWhichPixelsAreDrawn() {
  // A red icon, a mask black on the left half and white on the right.
  QImage icon(4, 2, QImage::Format_ARGB32);
  icon.fill(Qt::red);
  QImage mask(4, 2, QImage::Format_RGB32);
  mask.fill(Qt::white);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) mask.setPixel(x, y, qRgb(0, 0, 0));
  ESToolbarButton button;
  button.SetupButton(1, QPixmap::fromImage(icon), QPixmap::fromImage(mask), "Masked", "");
  const QImage drawn = button.DrawnIcon().toImage().convertToFormat(QImage::Format_ARGB32);
  // Pixels under black mask pixels keep the icon fully opaque and red, while pixels under white
  // become fully transparent: (0, 0) has alpha 255 and (2, 0) has alpha 0.
  QCOMPARE(qAlpha(drawn.pixel(0, 0)), 255);
  QCOMPARE(QColor(drawn.pixel(1, 1)), QColor(Qt::red));
  QCOMPARE(qAlpha(drawn.pixel(2, 0)), 0);
  QCOMPARE(qAlpha(drawn.pixel(3, 1)), 0);

  // A picture that is its own mask keeps its coloured pixels and loses white.
  QImage own(2, 1, QImage::Format_ARGB32);
  // The coloured pixel is drawn unchanged and the white one turns transparent when the picture is
  // its own mask.
  own.setPixel(0, 0, qRgb(30, 90, 200));
  own.setPixel(1, 0, qRgb(255, 255, 255));
  const QPixmap ownPixmap = QPixmap::fromImage(own);
  button.SetupButton(1, ownPixmap, ownPixmap, "Own", "");
  const QImage ownDrawn = button.DrawnIcon().toImage().convertToFormat(QImage::Format_ARGB32);
  QCOMPARE(ownDrawn.pixel(0, 0), qRgb(30, 90, 200));
  QCOMPARE(qAlpha(ownDrawn.pixel(1, 0)), 0);
}

void ToolbarTest::kitRefusesToStart_data() {
  // One entry per button in creation order; 0 gives a button an item index of its position plus
  // one but never calls SetupButton, so it has no icon.
  QTest::addColumn<QList<int>>("indices");  // 0: a button without an icon
  QTest::addColumn<bool>("endcap");
  QTest::addColumn<QString>("message");     // "" when it starts
  QTest::newRow("1 to 3 with end cap") << QList<int>{1, 2, 3} << true << "";
  QTest::newRow("created out of order") << QList<int>{3, 1, 2} << true << "";
  // In the message, N is the number of buttons, end cap not counted: {1, 3} gives "1 to 2" and {1,
  // 2, 2} gives "1 to 3".
  QTest::newRow("gap") << QList<int>{1, 3} << true
                       << "The toolbar cannot start: its items are not numbered 1 to 2.";
  QTest::newRow("repeat") << QList<int>{1, 2, 2} << true
                          << "The toolbar cannot start: its items are not numbered 1 to 3.";
  QTest::newRow("no end cap") << QList<int>{1, 2} << false
                              << "The toolbar cannot start: its last place does not hold the end cap.";
  // With {1, 0}, B0 gets index 1 with an icon and B1 gets index 2 without one, so the message
  // names "B1".
  QTest::newRow("button without icon") << QList<int>{1, 0} << true
                                       << "The toolbar cannot start: the button \"B1\" has no icon.";
}

void ToolbarTest::kitRefusesToStart() {
  QFETCH(QList<int>, indices);
  QFETCH(bool, endcap);
  QFETCH(QString, message);
  // A local environment, since this test does not call Start; it still gathers the kit's messages.
  TestEnvironment env;
  ESToolbarController bar;
  bar.resize(400, 57);
  QPixmap icon(32, 32);
  icon.fill(Qt::darkGreen);
  for (int i = 0; i < indices.size(); ++i) {
    auto* b = new ESToolbarButton(&bar);
    // Buttons are named B0, B1 and so on, which is how the no-icon message identifies them.
    b->setObjectName(QString("B%1").arg(i));
    if (indices[i] == 0) b->itemIndex = i + 1;
    else b->SetupButton(indices[i], icon, icon, QString("Item %1").arg(i), "");
  }
  // The end cap is created after every button, as the last child.
  if (endcap) new ESToolbarEndcap(&bar);
  // InitWithView reports whether the kit started; it starts exactly when no message is expected,
  // and a refusal gives exactly one message.
  const bool started = bar.InitWithView(0);
  QCOMPARE(started, message.isEmpty());
  QCOMPARE(env.messages.messages, message.isEmpty() ? QStringList{} : QStringList{message});
}

void ToolbarTest::missingIconStopsTheApplication() {
  // Without the Save Widget picture the toolbar refuses at the window's
  // Open, and the application quits.
  env_ = std::make_unique<TestEnvironment>();
  // The copy lacks picture 203, the icon of Save and Save As, and Save is the button the message
  // names.
  pictures::Store partial(CopyPicturesWithout(env_->root() + "/resources", {203}));
  platform::Override<pictures::Store> partialInEffect(&partial);
  app_ = std::make_unique<RunningApp>(false);
  bool timedOut = false;
  // Open is queued so it runs once exec below has started the event loop, where the application's
  // quit can end it.
  QTimer::singleShot(0, this, [&] { app_->main().Open(); });
  QTimer fallback;
  fallback.setSingleShot(true);
  // If no quit comes within ten seconds, the fallback sets timedOut and ends the loop itself, so
  // the test cannot hang.
  connect(&fallback, &QTimer::timeout, this, [&] {
    timedOut = true;
    QCoreApplication::quit();
  });
  fallback.start(10000);
  QCoreApplication::exec();
  QVERIFY2(!timedOut, "the application did not quit");
  QCOMPARE(env_->messages.messages,
           QStringList{"The toolbar cannot start: the button \"TCSaveButton\" has no icon."});
}

void ToolbarTest::displayModesHaveTheirHeights_data() {
  QTest::addColumn<int>("view");
  QTest::addColumn<int>("height");
  QTest::addColumn<bool>("captions");
  // View 0 shows icons with captions, 1 icons only and 2 captions only, each with its own toolbar
  // height.
  QTest::newRow("icon and text") << 0 << 57 << true;
  QTest::newRow("icon only") << 1 << 41 << false;
  QTest::newRow("text only") << 2 << 21 << true;
}

void ToolbarTest::displayModesHaveTheirHeights() {
  QFETCH(int, view);
  QFETCH(int, height);
  QFETCH(bool, captions);
  ESToolbarController bar;
  // The starting height of 10 is replaced by the height InitWithView sets for the mode.
  bar.resize(300, 10);
  QPixmap icon(32, 32);
  icon.fill(Qt::darkGreen);
  auto* b = new ESToolbarButton(&bar);
  b->SetupButton(1, icon, QPixmap(), "A rather long caption", "");
  new ESToolbarEndcap(&bar);
  QVERIFY(bar.InitWithView(view));
  QCOMPARE(bar.height(), height);
  QCOMPARE(bar.View(), view);
  // Only a mode with captions makes room for them.
  QCOMPARE(b->width() > 32 + 20, captions);
}

// Generates main, which creates the application object and runs every private slot.
QTEST_MAIN(ToolbarTest)
#include "tst_toolbar.moc"
