#pragma once
// The main screen's size, for windows that place themselves.
#include <QSize>

namespace platform {

// The size of screen 0 (the primary screen); 0 × 0 when there is none.
QSize MainScreenSize();
// Another size for the main screen, put in effect with
// Override<MainScreenPlace> (platform/override.h); tests pin it.
struct MainScreenPlace {
  QSize size;
};

}  // namespace platform
