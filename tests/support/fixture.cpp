#include "support/fixture.h"

#include <QDir>
#include <QFile>
#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include "editor/main_window.h"
#include "platform/folderitem.h"
#include "shell/app.h"
#include "app/startup.h"

TestEnvironment::TestEnvironment() {
  oldHome_ = qgetenv("HOME");
  oldVolumes_ = qgetenv("PELLORA_VOLUMES");
  oldXdgData_ = qgetenv("XDG_DATA_HOME");
  oldXdgConfig_ = qgetenv("XDG_CONFIG_HOME");
  QDir().mkpath(home());
  QDir().mkpath(appFolder());
  QDir().mkpath(volume(0));
  QDir().mkpath(volume(1));
  qputenv("HOME", QFile::encodeName(home()));
  qunsetenv("XDG_DATA_HOME");
  qunsetenv("XDG_CONFIG_HOME");
  qputenv("PELLORA_VOLUMES", QFile::encodeName(volume(0) + u':' + volume(1)));
  platform::SetApplicationFolderForTesting(appFolder());
  platform::SetMessageSink(&messages);
  platform::SetOpener(&opener);
  platform::SetDialogProvider(&dialogs);
}

TestEnvironment::~TestEnvironment() {
  platform::SetMessageSink(nullptr);
  platform::SetOpener(nullptr);
  platform::SetDialogProvider(nullptr);
  platform::SetApplicationFolderForTesting(QString());
  auto restore = [](const char* name, const QByteArray& value) {
    if (value.isNull()) qunsetenv(name);
    else qputenv(name, value);
  };
  restore("HOME", oldHome_);
  restore("PELLORA_VOLUMES", oldVolumes_);
  restore("XDG_DATA_HOME", oldXdgData_);
  restore("XDG_CONFIG_HOME", oldXdgConfig_);
}

QString TestEnvironment::writeFile(const QString& path, const QByteArray& content) const {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(content);
  return path;
}

QString TestEnvironment::makeFolder(const QString& path) const {
  QDir().mkpath(path);
  return path;
}

RunningApp::RunningApp(bool runOpenEvents) {
  app_.reset(StartUp(false));
  if (runOpenEvents) {
    app_->Open();
    Main::Get().Open();
  }
}

RunningApp::~RunningApp() {
  if (Main* m = Main::Existing()) {
    m->QuitTimer1->stop();
    delete m;
  }
}

Main& RunningApp::main() { return Main::Get(); }

void WhenModal(std::function<void(QWidget*)> act) {
  QTimer::singleShot(0, [act] {
    QPointer<QWidget> modal = QApplication::activeModalWidget();
    act(modal);
    if (modal && modal->isVisible()) modal->close();
  });
}
