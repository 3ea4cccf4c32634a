#pragma once
class Main;

// Fills the program's commands (shell/commands.h): the editor's services and
// the windows of the widget tools, the help and the online services.
void WireCommands(Main& main);
