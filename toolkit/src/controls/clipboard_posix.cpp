#include "tovela/controls/clipboard.h"

namespace tovela::controls {

// The native build has no desktop clipboard to talk to; it serves tests and tools.
Clipboard& systemClipboard() {
  static MemoryClipboard clipboard;
  return clipboard;
}

}  // namespace tovela::controls
