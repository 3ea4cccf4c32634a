#pragma once
// The program's entry: brings the application up in its fixed order.
class App;

// Steps 2 to 5 (file types, App with its menu bar, handler binding, the main
// window) and queues App.Open and then Main.Open for the event loop. Needs a
// QApplication. Returns the application object, owned by the caller.
App* StartUp(bool queueOpenEvents = true);

// The whole program: the Qt application, StartUp, the event loop.
int RunPellora(int argc, char** argv);
