/*
 * Helpers around windows and the exception being handled. ReportCaughtException, CaughtCause and
 * TextWithCaughtCause rethrow the current exception, so they belong inside a catch handler; with
 * none in flight, std::terminate runs. RunModal shows a window and spins a local event loop until
 * the window hides or is destroyed, then restores its modality.
 */
#include "kit/windows.h"

#include <QApplication>
#include <QEventLoop>
#include <cstdio>
#include <exception>

#include "platform/filewriter.h"
#include "kit/keys.h"
#include "platform/text.h"

namespace platform {

void ReportCaughtException(const QString& where) {
  QString what;
  try {
    throw;
  } catch (const std::exception& e) {
    what = QString::fromLocal8Bit(e.what());
  } catch (...) {
    what = QStringLiteral("an exception that is no std::exception");
  }
  std::fprintf(stderr, "Pellora: %s: %s\n", qPrintable(DisplayText(where)), qPrintable(what));
  std::fflush(stderr);
}

QString CaughtCause() {
  try {
    throw;
  } catch (const FileError& e) {
    // Only a FileError carries a cause; any other exception gives an empty string.
    return e.Cause();
  } catch (...) {
    return QString();
  }
}

QString TextWithCaughtCause(const QString& text) { return WithCause(text, CaughtCause()); }

void ShowWindow(QWidget* window) {
  window->show();
  window->raise();
  window->activateWindow();
}

namespace {

// Ends a modal run when its window is hidden.
class HideWatcher : public QObject {
 public:
  explicit HideWatcher(QEventLoop* loop) : loop_(loop) {}
  bool eventFilter(QObject*, QEvent* event) override {
    // Returning false lets the hide event still reach the window.
    if (event->type() == QEvent::Hide) loop_->quit();
    return false;
  }

 private:
  QEventLoop* loop_;
};

}  // namespace

void RunModal(QWidget* window) {
  QPointer<QWidget> guard(window);
  // A window shown modeless cannot become modal while it is visible.
  if (window->isVisible()) window->hide();
  const Qt::WindowModality own = window->windowModality();
  // A non-modal window becomes application-modal for the run, and its own modality is restored
  // afterwards.
  window->setWindowModality(own == Qt::NonModal ? Qt::ApplicationModal : own);
  QEventLoop loop;
  HideWatcher watcher(&loop);
  window->installEventFilter(&watcher);
  // Destroying the window also ends the run; the guard is then null, so no restore is attempted.
  QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
  ShowWindow(window);
  // If showing does not leave the window visible, the loop is skipped so the call cannot block
  // forever.
  if (window->isVisible()) loop.exec(QEventLoop::DialogExec);
  if (guard) {
    guard->removeEventFilter(&watcher);
    guard->setWindowModality(own);
  }
}

void CloseOnCommandW(QWidget* window) {
  RaiseKeyDown(window, [window](const QString& key) {
    if (IsCommandW(key)) window->close();
    return false;
  });
}

QWidget* FindControl(QWidget* root, const QString& name) {
  if (!root) return nullptr;
  // The root is tested first, then all descendants at any depth in findChildren order, and the
  // first match wins.
  if (TextEquals(root->objectName(), name)) return root;
  const auto children = root->findChildren<QWidget*>();
  for (QWidget* w : children)
    if (TextEquals(w->objectName(), name)) return w;
  return nullptr;
}

}  // namespace platform
