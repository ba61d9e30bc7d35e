// The link launcher: can a link be opened, and open it outside the app with the
// system's handler for it (a web link in the default browser).
//
// The active implementation is process-wide; until one is installed every call
// fails. installWindowsLinkLauncher() makes the implementation that asks the
// native link-launcher plug-in over its channel the active one. Loop thread only.
#pragma once

#include <memory>
#include <string>

#include "tovela/async/task.h"

namespace tovela::packages {

class LinkLauncher {
 public:
  virtual ~LinkLauncher() = default;
  // True for a well-formed absolute link whose scheme the system can open.
  virtual async::Task<bool> canLaunch(std::string url) = 0;
  // Opens the link in an external application; true when it was handed over.
  virtual async::Task<bool> launchExternal(std::string url) = 0;

  // The active implementation; throws std::logic_error when none is installed.
  static LinkLauncher& instance();
  static void setInstance(std::unique_ptr<LinkLauncher> launcher);
};

void installWindowsLinkLauncher();

}  // namespace tovela::packages
