/*
 * Asks the source for any message of the thread, with no window or range filter; 0 ends the loop
 * as quit, -1 as failure.
 */
#include "message_loop.h"

namespace tovela::host {

bool RunMessageLoop(MessageSource getMessage) {
  MSG message;
  for (;;) {
    const BOOL got = getMessage(&message, nullptr, 0, 0);
    if (got == 0) return true;
    if (got == -1) return false;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

}  // namespace tovela::host
