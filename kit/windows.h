#pragma once
// Handler guards, one-instance windows and finding controls by name.
#include <QCloseEvent>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <type_traits>
#include <utility>

#include "platform/messages.h"

namespace platform {

// Shows a window modeless and brings it forward.
void ShowWindow(QWidget* window);
// Shows a window modal (see Window::ShowModal).
void RunModal(QWidget* window);

// Writes the exception being handled (its what(), when it has one) to the
// standard error stream under the text of the place that caught it, so a
// failure the user sees only as a fixed text can still be diagnosed. Call it
// inside a catch block.
void ReportCaughtException(const QString& where);
// The cause of the exception being handled, in the user's words, when it
// is a failed read or write (platform/filewriter.h) whose cause is known;
// empty otherwise. Call it inside a catch block.
QString CaughtCause();
// text, followed by ": " and CaughtCause() when there is one. Call it inside
// a catch block.
QString TextWithCaughtCause(const QString& text);

// Runs a handler; any exception becomes a message box with the handler's fixed
// text, so nothing crosses the event loop, and its own text goes to stderr.
// True when the handler ran through.
// A failed read or write whose cause the user can act on (a full disk, a
// read-only folder, a loop of links) shows that cause after the fixed text.
template <class F>
bool Guard(const QString& text, F&& handler) {
  try {
    std::forward<F>(handler)();
    return true;
  } catch (...) {
    ReportCaughtException(text);
    MsgBox(TextWithCaughtCause(text));
    return false;
  }
}

// The same for handlers with a result: the fallback is returned after a failure.
template <class R, class F>
R GuardOr(const QString& text, R fallback, F&& handler) {
  try {
    return std::forward<F>(handler)();
  } catch (...) {
    ReportCaughtException(text);
    MsgBox(TextWithCaughtCause(text));
    return fallback;
  }
}

// The window model. Each window class has one instance at a time, reached
// through WindowSlot<W>: made on first use (the constructor builds the
// controls; the window's Open() runs once per instance when it has one), and
// destroyed when it closes, so the next use starts again from the layout.
// A hidden window keeps its state; Show brings it back without a second Open.
//
// Windows derive from Window<QWidget> (or Window<QMainWindow>, Window<QDialog>)
// and override CancelClose() and Closed() instead of closeEvent(). A window
// whose Open runs at another time (the main window's follows the
// application's) declares `static constexpr bool kOpenOnFirstUse = false;`.
// A modal window (ShowModal) is application modal unless it set its own
// modality (Qt::WindowModal: modal within its parent) before.
template <class Base = QWidget>
class Window : public Base {
 public:
  // The base's constructor arguments (a parent, window flags); never a copy.
  template <class... A>
    requires(!(sizeof...(A) == 1 && (std::is_base_of_v<Window, std::remove_cvref_t<A>> && ...)))
  explicit Window(A&&... args) : Base(std::forward<A>(args)...) {
    this->setAttribute(Qt::WA_DeleteOnClose);
  }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Shows the window modeless and brings it forward.
  void Show() { ShowWindow(this); }
  // Hides the window; it keeps its state.
  void Hide() { this->hide(); }
  // Closes and destroys the window unless CancelClose keeps it. True when it closed.
  bool Close() { return this->close(); }
  // Shows the window modal and returns when it has been hidden or closed. A
  // window already shown modeless is hidden, made modal and shown again.
  // The window may be gone on return: read results from elsewhere.
  void ShowModal() { RunModal(this); }
  bool IsClosed() const { return closed_; }

 protected:
  // True keeps the window open (the user cancelled).
  virtual bool CancelClose() { return false; }
  // The window's Close event: it has closed and is about to be destroyed.
  virtual void Closed() {}

  void closeEvent(QCloseEvent* event) override {
    if (closed_ || !CancelClose()) {
      closed_ = true;
      Closed();
      event->accept();
    } else {
      event->ignore();
    }
  }

 private:
  bool closed_ = false;
};

template <class W>
class WindowSlot {
 public:
  // The live instance, or nullptr (also for one that has closed and only
  // waits to be deleted).
  static W* Existing() {
    W* w = slot().data();
    if constexpr (requires { w->IsClosed(); }) {
      if (w && w->IsClosed()) return nullptr;
    }
    return w;
  }
  static W& Get() {
    if (W* w = Existing()) return *w;
    W* w = new W();
    slot() = w;
    if constexpr (OpensOnFirstUse()) w->Open();
    return *w;
  }
  // Deletes the instance at once, also one that has closed and only waits to
  // be deleted (the end of the program, the end of a test).
  static void Destroy() { delete slot().data(); }

 private:
  static constexpr bool OpensOnFirstUse() {
    if constexpr (requires { W::kOpenOnFirstUse; }) {
      if (!W::kOpenOnFirstUse) return false;
    }
    return requires(W* w) { w->Open(); };
  }
  static QPointer<W>& slot() {
    static QPointer<W> s;
    return s;
  }
};

template <class W>
W& Instance() { return WindowSlot<W>::Get(); }
template <class W>
W* ExistingInstance() { return WindowSlot<W>::Existing(); }

// The Command-W rule of the tool windows: Ctrl+W (Shift or not) pressed
// anywhere inside the window closes it, and the key goes no further. For a
// window whose KeyDown does nothing else.
void CloseOnCommandW(QWidget* window);

// Finds a control below root by its name, ignoring letter case.
QWidget* FindControl(QWidget* root, const QString& name);
template <class T>
T* FindControlAs(QWidget* root, const QString& name) { return qobject_cast<T*>(FindControl(root, name)); }

}  // namespace platform
