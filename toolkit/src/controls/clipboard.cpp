/*
 * Holds a process-wide clipboard override; instance() uses it when set and otherwise falls back to
 * systemClipboard().
 */
#include "tovela/controls/clipboard.h"

namespace tovela::controls {
namespace {
Clipboard* installed = nullptr;
}

Clipboard& Clipboard::instance() {
  return installed ? *installed : systemClipboard();
}

// Returns the previous override so the caller can restore it; passing nullptr reverts to the
// system clipboard.
Clipboard* Clipboard::setInstance(Clipboard* clipboard) {
  Clipboard* previous = installed;
  installed = clipboard;
  return previous;
}

}  // namespace tovela::controls
