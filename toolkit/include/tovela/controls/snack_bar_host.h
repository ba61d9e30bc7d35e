// SnackBarHost: the app shell's one place for short messages in passing.
//
// show() returns at once. Messages queue in the order asked for and each stays up for the
// standard display time (kSnackBarDisplayTime, 4 s), then closes by itself; none cuts
// another short. A message is plain text in a floating bar, apart from the bottom edge with a
// margin, with the corner radius the caller gives; it has no action and no close icon, and it
// is not tied to the screen that asked for it. UI thread only.
#pragma once

#include "tovela/controls/snack_bar_queue.h"
#include "tovela/ui/view.h"

namespace tovela::controls {

class SnackBarHost {
 public:
  virtual ~SnackBarHost() = default;
  virtual void show(SnackBar bar) = 0;

  // The host of the app shell above `context`; std::logic_error outside an app shell.
  static SnackBarHost& of(const ui::BuildContext& context);
};

}  // namespace tovela::controls
