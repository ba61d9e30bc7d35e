// The plug-in registrant: installs the app-side halves of the platform plug-ins
// that the app's manifest lists, once at start, before the entry point runs.
//
// Each step runs inside its own guard: a step that throws gives one log line
// naming its package and what was thrown, and the next step still runs. Nothing
// reaches the caller. The registrant itself (`register_` and the list of steps) is
// generated from the manifest when the library is built. UI thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app_log.h"

namespace tovela::app {

struct PluginInstallStep {
  std::string package;            // the plug-in's package name
  std::function<void()> install;  // makes the plug-in's implementation the active one
};

// Runs the steps in order, each in its own guard, writing failures to `log`.
void runPluginInstallSteps(const std::vector<PluginInstallStep>& steps,
                           std::string_view manifestFileName,
                           const std::function<void(std::string_view)>& log);

// The line written when `package` threw `error`.
std::string pluginFailureLine(std::string_view package, std::string_view error,
                              std::string_view manifestFileName);

// Generated from the manifest.
const std::vector<PluginInstallStep>& appPluginInstallSteps();
std::string_view appManifestFileName();

class _PluginRegistrant {
 public:
  static void register_();
};

}  // namespace tovela::app
