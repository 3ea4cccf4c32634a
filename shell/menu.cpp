#include "shell/menu.h"

Menu::Menu() = default;

Menu* MenuInstance() {
  static Menu* bar = new Menu();
  return bar;
}
