/*
 * Builds a temporary home, an application folder and two volumes under one temporary root, then
 * points HOME and PELLORA_VOLUMES at them. The destructor puts every saved variable back.
 * WhenModal runs its action later, from the event loop.
 */
#include "support/doubles/environment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QWidget>

TestEnvironment::TestEnvironment() {
  // An unset variable is saved as a null array, and the destructor unsets it again rather than
  // setting it empty.
  oldHome_ = qgetenv("HOME");
  oldVolumes_ = qgetenv("PELLORA_VOLUMES");
  oldXdgData_ = qgetenv("XDG_DATA_HOME");
  oldXdgConfig_ = qgetenv("XDG_CONFIG_HOME");
  oldXdgState_ = qgetenv("XDG_STATE_HOME");
  QDir().mkpath(home());
  QDir().mkpath(appFolder());
  QDir().mkpath(volume(0));
  QDir().mkpath(volume(1));
  qputenv("HOME", QFile::encodeName(home()));
  // Without XDG variables, locations fall back under HOME, which is the temporary home.
  qunsetenv("XDG_DATA_HOME");
  qunsetenv("XDG_CONFIG_HOME");
  qunsetenv("XDG_STATE_HOME");
  // Joins the two volumes with ':' into one list.
  qputenv("PELLORA_VOLUMES", QFile::encodeName(volume(0) + u':' + volume(1)));
  appFolderPlace_.path = appFolder();
}

TestEnvironment::~TestEnvironment() {
  auto restore = [](const char* name, const QByteArray& value) {
    if (value.isNull()) qunsetenv(name);
    else qputenv(name, value);
  };
  restore("HOME", oldHome_);
  restore("PELLORA_VOLUMES", oldVolumes_);
  restore("XDG_DATA_HOME", oldXdgData_);
  restore("XDG_CONFIG_HOME", oldXdgConfig_);
  restore("XDG_STATE_HOME", oldXdgState_);
}

QString TestEnvironment::writeFile(const QString& path, const QByteArray& content) const {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  // If the open fails, nothing is written, but the path is still returned.
  if (f.open(QIODevice::WriteOnly)) f.write(content);
  return path;
}

QString TestEnvironment::makeFolder(const QString& path) const {
  QDir().mkpath(path);
  return path;
}

void WhenModal(std::function<void(QWidget*)> act) {
  // A zero timer runs once control reaches the event loop, which is inside the modal window's own
  // loop. QPointer becomes null if act deletes the window, which skips the close.
  QTimer::singleShot(0, [act] {
    QPointer<QWidget> modal = QApplication::activeModalWidget();
    act(modal);
    if (modal && modal->isVisible()) modal->close();
  });
}
