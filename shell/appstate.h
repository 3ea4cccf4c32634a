#pragma once
// What the menu bar and the windows take from the application object: the
// values they show or send, the menu items it serves and the drops it takes.
// The application object itself (app/app.h) is built on this, so nothing
// below app/ needs to know it.
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QPair>
#include <QString>
#include <functional>

#include "platform/folderitem.h"

class Menu;

class AppState : public QObject {
 public:
  // The one application object (nullptr before start-up creates it).
  static AppState* Instance();

  QString CurrentVersionBrenvik;
  bool XAvailable = false;
  QString KCr;
  bool AutoQuit = false;
  Menu* MenuBar = nullptr;

  // Events the application object answers.
  virtual void EnableMenuItems();
  virtual void ProcessDrop(const platform::FolderItem& item);

  // Binds a menu item name to a handler of the application object.
  void _AddMenuHandler(const QString& name, std::function<bool()> handler);
  // The handler bound to a name (matched ignoring case), or an empty function.
  std::function<bool()> MenuHandler(const QString& name) const;

 protected:
  AppState();
  ~AppState() override;

 private:
  QList<QPair<QString, std::function<bool()>>> handlers_;
};

// The steps of start-up, logged at debug level under "pellora.startup"
// (QT_LOGGING_RULES="pellora.startup.debug=true" shows them).
inline constexpr char kStartupCategory[] = "pellora.startup";
Q_DECLARE_LOGGING_CATEGORY(lcStartup)
void TraceStartup(const QString& step);
