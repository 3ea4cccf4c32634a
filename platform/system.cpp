/*
 * Gives fixed answers to two start-up queries, asking the system nothing.
 */
#include "platform/system.h"

namespace platform {

bool GestaltMenu(long* result) {
  if (!result) return false;
  *result = 2;
  return true;
}

bool QuickTimePresent() { return false; }

}  // namespace platform
