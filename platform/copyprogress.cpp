#include "platform/copyprogress.h"

#include <QApplication>
#include <QEventLoop>
#include <QProgressBar>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <thread>

#include "platform/askingwindow.h"
#include "platform/busycursor.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

// Every entry below folder, links not followed: what the copy will come to.
int CountEntries(const QString& folder) {
  int count = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(ToPath(folder), fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec))
    ++count;
  return count;
}

}  // namespace

void RunCopyWithProgress(const QString& label, const QString& countFrom,
                         const std::function<void(CopyControl&)>& copy) {
  CopyControl control;
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    copy(control);
    return;
  }
  // Asked before anything else shows: the window the copy is for.
  const QPointer<QWidget> asking = AskingWindow();
  const BusyCursor busy;
  QEventLoop loop;
  std::atomic<bool> done{false};
  std::atomic<int> total{0};
  std::exception_ptr thrown;
  std::thread worker([&] {
    try {
      if (!countFrom.isEmpty()) total = CountEntries(countFrom);
      copy(control);
    } catch (...) {
      thrown = std::current_exception();
    }
    done = true;
    QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });

  // No parent: a window that closed just before may go while the copy runs.
  QProgressDialog dialog(label, QStringLiteral("Cancel"), 0, 0);
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setMinimumDuration(kProgressAfterMs);
  dialog.setAutoClose(false);
  dialog.setAutoReset(false);
  // The dialog stays up until the copy has stopped; Cancel only asks it to.
  QObject::disconnect(&dialog, &QProgressDialog::canceled, &dialog, &QProgressDialog::cancel);
  QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&] {
    control.cancel = true;
    if (QPushButton* button = dialog.findChild<QPushButton*>()) button->setEnabled(false);
    loop.quit();
  });
  // The bar is set directly: QProgressDialog::setValue runs the event loop.
  auto* bar = new QProgressBar(&dialog);
  dialog.setBar(bar);
  bar->setRange(0, 0);
  QTimer follow;
  QObject::connect(&follow, &QTimer::timeout, &dialog, [&] {
    if (const int all = total; all > 0) {
      if (bar->maximum() != all) bar->setRange(0, all);
      bar->setValue(std::min(control.entries.load(), all));
    }
  });
  follow.start(100);

  // Until the dialog shows, and again once Cancel was pressed, the window
  // waits without taking input; while the dialog shows, input goes only to
  // it, since it is modal.
  QTimer show;
  show.setSingleShot(true);
  QObject::connect(&show, &QTimer::timeout, &loop, &QEventLoop::quit);
  show.start(kProgressAfterMs);
  if (!done) loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (!done && !control.Cancelled()) {
    // Over the window the copy is for, where the user looks, not at the
    // screen's centre.
    if (asking) CentreOver(&dialog, asking);
    dialog.show();
    QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    loop.exec();
    QGuiApplication::restoreOverrideCursor();
  }
  while (!done) loop.exec(QEventLoop::ExcludeUserInputEvents);
  worker.join();
  if (thrown) std::rethrow_exception(thrown);
}

}  // namespace platform
