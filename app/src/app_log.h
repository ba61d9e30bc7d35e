// The application's log output: one line at a time, to standard error unless a
// sink is installed (the engine binding and tests install one). UI thread.
#pragma once

#include <functional>
#include <string_view>

namespace tovela::app {

using AppLogSink = std::function<void(std::string_view line)>;

void writeAppLog(std::string_view line);
// Replaces the sink; an empty sink restores standard error. Returns the previous one.
AppLogSink setAppLogSink(AppLogSink sink);

}  // namespace tovela::app
