#pragma once
// A test world: a temporary home, fake volumes, a writeable application
// folder, and the message sink, opener and dialogs replaced by recorders for
// as long as it lives. Needs only the platform library.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <functional>

#include "platform/folderitem.h"
#include "platform/override.h"
#include "support/doubles/dialogs.h"
#include "support/doubles/messages.h"
#include "support/doubles/opener.h"

class QWidget;

// Acts on the modal window once it is shown; whatever act does, the window is
// closed afterwards, so a failing check never leaves a test waiting.
void WhenModal(std::function<void(QWidget*)> act);

class TestEnvironment {
 public:
  TestEnvironment();
  ~TestEnvironment();
  TestEnvironment(const TestEnvironment&) = delete;
  TestEnvironment& operator=(const TestEnvironment&) = delete;

  QString root() const { return dir_.path(); }
  QString home() const { return root() + QStringLiteral("/home"); }
  QString appFolder() const { return root() + QStringLiteral("/app"); }
  QString volume(int i) const { return root() + QStringLiteral("/vol%1").arg(i); }
  QString sandbox() const { return home() + QStringLiteral("/Library/Widgets_Sandbox"); }
  QString userWidgets() const { return home() + QStringLiteral("/Library/Widgets"); }

  // Writes a file (creating its folders) and returns its path.
  QString writeFile(const QString& path, const QByteArray& content = QByteArray()) const;
  QString makeFolder(const QString& path) const;

  platform::RecordingMessageSink messages;
  platform::RecordingOpener opener;
  platform::ScriptedDialogs dialogs;

 private:
  QTemporaryDir dir_;
  QByteArray oldHome_, oldVolumes_, oldXdgData_, oldXdgConfig_, oldXdgState_;
  platform::ApplicationFolderPlace appFolderPlace_;
  platform::Override<platform::ApplicationFolderPlace> appFolderInEffect_{&appFolderPlace_};
  platform::Override<platform::MessageSink> messagesInEffect_{&messages};
  platform::Override<platform::Opener> openerInEffect_{&opener};
  platform::Override<platform::DialogProvider> dialogsInEffect_{&dialogs};
};
