// The window model: one instance per class made on first use, Show and Hide
// keeping state, Close destroying, ShowModal (also over a modeless window),
// the Command-W close, and the handler guard's reports.
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryFile>
#include <QtTest>
#include <cstdio>
#include <unistd.h>

#include "platform/errors.h"
#include "kit/windows.h"
#include "support/doubles/environment.h"

namespace {

// A tool window that counts what happens to it.
class Tool : public platform::Window<QWidget> {
 public:
  // The counters are static and shared by every Tool; init resets them before each test.
  Tool() {
    ++made;
    resize(300, 100);
    field = new QLineEdit(this);
    field->setObjectName(QStringLiteral("Field"));
    field->setGeometry(10, 10, 200, 22);
    closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setGeometry(10, 50, 80, 22);
    // Goes through the window model's Close, which asks CancelClose and on success runs Closed.
    connect(closeButton, &QPushButton::clicked, this, [this] { Close(); });
  }
  void Open() {
    ++opens;
    field->setText(QStringLiteral("from Open"));
  }

  QLineEdit* field = nullptr;
  QPushButton* closeButton = nullptr;
  bool keepOpen = false;
  static inline int made = 0, opens = 0, closes = 0;

 protected:
  // Returning true refuses the close; Closed is counted only for a close that went through.
  bool CancelClose() override { return keepOpen; }
  void Closed() override { ++closes; }
};

// A tool window whose KeyDown only closes it on Command-W.
class CommandWTool : public platform::Window<QWidget> {
 public:
  CommandWTool() {
    field = new QLineEdit(this);
    field->setGeometry(10, 10, 200, 22);
    // Ctrl+W, with or without Shift, closes this window; commandW checks this.
    platform::CloseOnCommandW(this);
  }
  QLineEdit* field = nullptr;
};

// Delivers the pending deferred deletions now. That is when a closed window's object actually goes
// away, as the QPointer checks show.
void DeleteClosedWindows() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// What the standard error stream receives while it lives.
class StderrCapture {
 public:
  StderrCapture() {
    file_.open();
    // Buffered output is flushed first so that it goes to the real stream. Then fd 2 is saved with
    // dup and pointed at the temporary file.
    std::fflush(stderr);
    saved_ = dup(2);
    dup2(file_.handle(), 2);
  }
  ~StderrCapture() { Restore(); }
  QString Take() {
    // Restoring first flushes what was written into the file before it is read from the start.
    Restore();
    file_.seek(0);
    return QString::fromLocal8Bit(file_.readAll());
  }

 private:
  void Restore() {
    // -1 marks the stream as already restored, so the destructor after Take does nothing.
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
  }
  QTemporaryFile file_;
  int saved_ = -1;
};

}  // namespace

class TestWindows : public QObject {
  Q_OBJECT

 private slots:
  void init() { Tool::made = Tool::opens = Tool::closes = 0; }
  void cleanup() {
    // Destroying both slots and then delivering deferred deletions means each test begins with no
    // instance of either class.
    platform::WindowSlot<Tool>::Destroy();
    platform::WindowSlot<CommandWTool>::Destroy();
    DeleteClosedWindows();
  }

  void firstUseMakesTheWindowAndOpensItOnce() {
    QVERIFY(!platform::ExistingInstance<Tool>());
    Tool& first = platform::Instance<Tool>();
    // A second Instance call returns the same object, and the counts below show no second build or
    // Open.
    QCOMPARE(&platform::Instance<Tool>(), &first);
    QCOMPARE(platform::ExistingInstance<Tool>(), &first);
    QCOMPARE(Tool::made, 1);
    QCOMPARE(Tool::opens, 1);
    QCOMPARE(first.field->text(), QStringLiteral("from Open"));
    // Made is not shown.
    QVERIFY(!first.isVisible());
  }

  void hideAndShowKeepTheWindow() {
    Tool& tool = platform::Instance<Tool>();
    tool.Show();
    QVERIFY(tool.isVisible());
    tool.field->setText(QStringLiteral("typed"));
    tool.Hide();
    QVERIFY(!tool.isVisible());
    QCOMPARE(platform::ExistingInstance<Tool>(), &tool);
    platform::Instance<Tool>().Show();
    QVERIFY(tool.isVisible());
    QCOMPARE(tool.field->text(), QStringLiteral("typed"));
    QCOMPARE(Tool::made, 1);
    QCOMPARE(Tool::opens, 1);
    QCOMPARE(Tool::closes, 0);
  }

  void closeDestroysAndTheNextUseStartsFromTheLayout() {
    QPointer<Tool> first = &platform::Instance<Tool>();
    first->Show();
    first->field->setText(QStringLiteral("typed"));
    // Close returns true when the close is carried out.
    QVERIFY(first->Close());
    QCOMPARE(Tool::closes, 1);
    // Closed but not yet deleted: never handed out again.
    QVERIFY(!platform::ExistingInstance<Tool>());
    Tool& second = platform::Instance<Tool>();
    QVERIFY(&second != first.data());
    QCOMPARE(second.field->text(), QStringLiteral("from Open"));
    QCOMPARE(Tool::made, 2);
    QCOMPARE(Tool::opens, 2);
    DeleteClosedWindows();
    QVERIFY(!first);
    QCOMPARE(platform::ExistingInstance<Tool>(), &second);
  }

  void cancelledCloseKeepsTheWindow() {
    Tool& tool = platform::Instance<Tool>();
    tool.Show();
    tool.keepOpen = true;
    QVERIFY(!tool.Close());
    DeleteClosedWindows();
    QCOMPARE(platform::ExistingInstance<Tool>(), &tool);
    QVERIFY(tool.isVisible());
    QCOMPARE(Tool::closes, 0);
    tool.keepOpen = false;
    QVERIFY(tool.Close());
    QCOMPARE(Tool::closes, 1);
  }

  // A window already shown modeless is hidden, made modal, shown and waited
  // for; hidden again, it is modeless as before and keeps its state.
  void showModalTakesAWindowShownModeless() {
    Tool& tool = platform::Instance<Tool>();
    tool.Show();
    tool.field->setText(QStringLiteral("typed"));
    QWidget* modal = nullptr;
    Qt::WindowModality modality = Qt::NonModal;
    bool visible = false;
    // The callback is handed the window that went modal and records its state at that moment.
    // Hiding the tool is what lets ShowModal return here.
    WhenModal([&](QWidget* w) {
      modal = w;
      modality = tool.windowModality();
      visible = tool.isVisible();
      tool.Hide();
    });
    tool.ShowModal();
    QCOMPARE(modal, &tool);
    QCOMPARE(modality, Qt::ApplicationModal);
    QVERIFY(visible);
    QCOMPARE(platform::ExistingInstance<Tool>(), &tool);
    QCOMPARE(tool.windowModality(), Qt::NonModal);
    QCOMPARE(tool.field->text(), QStringLiteral("typed"));
    QCOMPARE(Tool::opens, 1);
    // Shown modeless again, it is no longer modal.
    tool.Show();
    QVERIFY(!QApplication::activeModalWidget());
  }

  void showModalReturnsWhenTheWindowClosesItself() {
    QPointer<Tool> tool = &platform::Instance<Tool>();
    bool clicked = false;
    WhenModal([&](QWidget* w) {
      QCOMPARE(w, tool.data());
      // Clicking Close during the modal wait ends it, through the window's own Close.
      QTest::mouseClick(tool->closeButton, Qt::LeftButton);
      clicked = true;
    });
    tool->ShowModal();
    QVERIFY(clicked);
    QCOMPARE(Tool::closes, 1);
    QVERIFY(!platform::ExistingInstance<Tool>());
    DeleteClosedWindows();
    QVERIFY(!tool);
  }

  // A window that chose to be modal within its parent stays so.
  void showModalKeepsTheWindowsOwnModality() {
    QWidget parent;
    parent.show();
    Tool& tool = platform::Instance<Tool>();
    // Qt::Window keeps the tool a top-level window while it has a parent, as WindowModal needs.
    tool.setParent(&parent, Qt::Window);
    tool.setWindowModality(Qt::WindowModal);
    Qt::WindowModality during = Qt::NonModal;
    WhenModal([&](QWidget*) {
      during = tool.windowModality();
      tool.Close();
    });
    tool.ShowModal();
    QCOMPARE(during, Qt::WindowModal);
  }

  void commandW_data() {
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("closes");
    // Control closes with or without Shift; any other modifier, or none, leaves the window open.
    QTest::newRow("Ctrl+W") << int(Qt::ControlModifier) << true;
    QTest::newRow("Ctrl+Shift+W") << int(Qt::ControlModifier | Qt::ShiftModifier) << true;
    QTest::newRow("plain w") << int(Qt::NoModifier) << false;
    QTest::newRow("Shift+W") << int(Qt::ShiftModifier) << false;
    QTest::newRow("Alt+W") << int(Qt::AltModifier) << false;
  }

  void commandW() {
    QFETCH(int, modifiers);
    QFETCH(bool, closes);
    QPointer<CommandWTool> tool = &platform::Instance<CommandWTool>();
    tool->Show();
    tool->field->setText(QStringLiteral("kept"));
    QTest::keyClick(tool->field, Qt::Key_W, Qt::KeyboardModifiers(modifiers));
    // The instance must be gone exactly when the row expects a close.
    QCOMPARE(!platform::ExistingInstance<CommandWTool>(), closes);
    if (closes) {
      // The key that closed the window went no further.
      QCOMPARE(tool->field->text(), QStringLiteral("kept"));
      DeleteClosedWindows();
      QVERIFY(!tool);
    } else {
      QVERIFY(tool->isVisible());
    }
  }

  // Typing goes on as usual in a window that watches for Command-W.
  void commandWLeavesTypingAlone() {
    CommandWTool& tool = platform::Instance<CommandWTool>();
    tool.Show();
    // Lowercase and uppercase w typed without Control must reach the field.
    QTest::keyClicks(tool.field, QStringLiteral("wow W"));
    QCOMPARE(tool.field->text(), QStringLiteral("wow W"));
    QVERIFY(tool.isVisible());
  }

  // The user sees the handler's fixed text; the exception's own text goes to
  // the standard error stream.
  void guardReportsTheFailure() {
    TestEnvironment env;
    StderrCapture capture;
    // Guard returns false when its callable throws. The user gets the fixed text, and the standard
    // error stream gets that text followed by the exception's message.
    const bool ran = platform::Guard(QStringLiteral("Error in Tool.Open"),
                                     [] { throw platform::RuntimeError("the folder has gone"); });
    // GuardOr returns the fallback when its callable throws. A thrown int is caught as well, and
    // stderr gets fixed wording in place of a message.
    const int value = platform::GuardOr(QStringLiteral("Error in Tool.Count"), -1, []() -> int { throw 42; });
    // Taken before the checks, so the checks' own output is not captured into the file.
    const QString err = capture.Take();
    QVERIFY(!ran);
    QCOMPARE(value, -1);
    QCOMPARE(env.messages.messages, (QStringList{"Error in Tool.Open", "Error in Tool.Count"}));
    QVERIFY2(err.contains(QStringLiteral("Error in Tool.Open: the folder has gone")), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("Error in Tool.Count: an exception that is no std::exception")), qPrintable(err));
  }

  void guardPassesTheResultThrough() {
    TestEnvironment env;
    bool ran = false;
    QVERIFY(platform::Guard(QStringLiteral("never shown"), [&] { ran = true; }));
    // With no throw, GuardOr returns the callable's value and nothing is reported.
    QCOMPARE(platform::GuardOr(QStringLiteral("never shown"), -1, [] { return 7; }), 7);
    QVERIFY(ran);
    QVERIFY(env.messages.messages.isEmpty());
  }
};

QTEST_MAIN(TestWindows)
#include "tst_windows.moc"
