/*
 * The function-local static builds the one shared set on first call.
 */
#include "shell/commands.h"

AppCommands& Commands() {
  static AppCommands commands;
  return commands;
}
