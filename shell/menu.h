#pragma once
// The application's one menu bar: File, Edit, the maker menu and Help.
#include <QObject>

class Menu : public QObject {
  Q_OBJECT
 public:
  Menu();
};

// The one menu bar, created on the first call.
Menu* MenuInstance();
