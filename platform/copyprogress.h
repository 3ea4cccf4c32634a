#pragma once
// A copy that may take long runs off the window's thread, so that the
// window repaints and the user can stop it: the busy cursor at once, and
// after a second a modal progress dialog with Cancel. Cancel only asks the
// copy to stop (CopyControl::cancel); the copy's own rules then leave
// nothing behind. No user input reaches any window but the dialog while the
// copy runs.
#include <QString>
#include <functional>

#include "platform/foldercopy.h"

namespace platform {

// How long a copy runs before the progress dialog shows.
constexpr int kProgressAfterMs = 1000;

// Runs copy(control) on a worker thread and returns when it has returned;
// copy must touch no window. label is the dialog's text; the bar counts
// the entries of the folder countFrom (empty: a bar that only moves). An
// exception thrown by copy is thrown again here. Without an application
// object the copy simply runs here.
void RunCopyWithProgress(const QString& label, const QString& countFrom,
                         const std::function<void(CopyControl&)>& copy);

}  // namespace platform
