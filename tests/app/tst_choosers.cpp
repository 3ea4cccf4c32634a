// The open and folder choosers, as Qt shows them: each has its own title,
// "Look in:" stands where it belongs, and a prompt has a line of its own,
// as in the save dialogs.
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include "editor/loadwidgetwindow.h"
#include "editor/main_window.h"
#include "kit/windows.h"
#include "platform/dialogs.h"
#include "platform/override.h"
#include "shell/commands.h"
#include "support/fixture.h"
#include "support/mainwindow.h"
#include "wizard/widgetwizardwin.h"

class TestChoosers : public QObject {
  Q_OBJECT

 private slots:
  void labelledLikeTheSaveDialogs_data();
  void labelledLikeTheSaveDialogs();
};

void TestChoosers::labelledLikeTheSaveDialogs_data() {
  QTest::addColumn<QString>("caller");
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("prompt");  // "" for none
  QTest::newRow("the editor's Add a file") << "add file" << "Add a file" << "Select the file to Add";
  QTest::newRow("the wizard's icon chooser") << "wizard icon" << "Select a icon file called Icon.png (png)" << "";
  QTest::newRow("the chooser's Other folder") << "other" << "Choose the widget folder to load" << "";
}

void TestChoosers::labelledLikeTheSaveDialogs() {
  QFETCH(QString, caller);
  QFETCH(QString, title);
  QFETCH(QString, prompt);
  TestEnvironment env;
  const QString bundle = env.writeFile(env.sandbox() + "/Clock.wdgt/main.js", "x");
  RunningApp app;
  Main& main = app.main();
  main.show();
  main.LoadWidget(platform::FolderItem(env.sandbox() + "/Clock.wdgt"));
  const platform::Override<platform::DialogProvider> qtDialogs(nullptr);
  // Set once the callback has run. Without this flag, a caller that never opened a dialog would
  // still pass, because none of the checks inside the callback would ever run.
  bool checked = false;
  WhenModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    // The callback fires for whichever window comes up modal, so the test first requires it to be
    // a QFileDialog.
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), title);
    auto* lookIn = dialog->findChild<QLabel*>(QStringLiteral("lookInLabel"));
    QVERIFY(lookIn && lookIn->isVisible());
    QCOMPARE(lookIn->text(), QStringLiteral("Look in:"));
    auto* promptLabel = dialog->findChild<QLabel*>(QStringLiteral("promptLabel"));
    // An empty prompt in the row means the dialog must have no prompt label at all, not merely an
    // empty one.
    if (prompt.isEmpty()) {
      QVERIFY(!promptLabel);
    } else {
      QVERIFY(promptLabel && promptLabel->isVisible());
      QCOMPARE(promptLabel->text(), prompt);
      // Above the name field, across the dialog.
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      QVERIFY(name);
      // The prompt's bottom lies above the name field's top, so it has a line of its own rather
      // than sitting beside the field.
      QVERIFY(promptLabel->geometry().bottom() < name->geometry().top());
    }
    checked = true;
  });
  // Each row's caller picks the real action that opens its chooser; the widget loaded above gives
  // the editor's Add a file a widget to add to.
  if (caller == "add file") {
    main.BevelButton2_Action();
  } else if (caller == "wizard icon") {
    Commands().ShowWidgetWizard();
    WidgetWizardWin* wizard = platform::ExistingInstance<WidgetWizardWin>();
    QVERIFY(wizard);
    wizard->PushButton2_Action();
    wizard->Close();
  } else {
    LoadWidgetWindow chooser;
    chooser.LoadFolder(4);
  }
  // The callback must have run before the caller returned.
  QVERIFY(checked);
  // None of the callers reported an error along the way.
  QVERIFY(env.messages.messages.isEmpty());
}

QTEST_MAIN(TestChoosers)
#include "tst_choosers.moc"
