/*
 * Runs the generated plug-in install steps, turning each failure into one log line.
 */
#include "plugin_registrant.h"

#include <exception>

#include "tovela/async/errors.h"

namespace tovela::app {

// No full stop follows the manifest name: the line ends with "remove this plugin from " and the
// name.
std::string pluginFailureLine(std::string_view package, std::string_view error,
                              std::string_view manifestFileName) {
  std::string line = "`";
  line += package;
  line += "` threw an error: ";
  line += error;
  line += ". The app may not function as expected until you remove this plugin from ";
  line += manifestFileName;
  return line;
}

void runPluginInstallSteps(const std::vector<PluginInstallStep>& steps,
                           std::string_view manifestFileName,
                           const std::function<void(std::string_view)>& log) {
  for (const PluginInstallStep& step : steps) {
    try {
      step.install();
    } catch (...) {
      // Reached for anything thrown, standard exception or not; an exception thrown by log itself
      // is not caught.
      log(pluginFailureLine(step.package, async::describeError(std::current_exception()),
                            manifestFileName));
    }
  }
}

}  // namespace tovela::app
