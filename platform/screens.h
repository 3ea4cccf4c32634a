#pragma once
// The main screen's size, for windows that place themselves.
#include <QSize>

namespace platform {

// The size of screen 0 (the primary screen); 0 × 0 when there is none.
QSize MainScreenSize();
// Tests pin the size; an invalid size gives the real screen back.
void SetMainScreenSizeForTesting(QSize size);

}  // namespace platform
