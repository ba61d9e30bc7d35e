// The engine's diagnostic output: one line per call, to the process's standard error
// handle. Nothing is ever shown to the person. Any thread.
#pragma once

#include <string_view>

namespace tovela::engine {

// Writes "tovela engine: <text>" and a line break.
void logLine(std::string_view text);
// Writes a line made from printf-style arguments.
void logFormat(const char* format, ...);
// Takes up the process's current standard error handle (after the host reopened
// its standard streams, e.g. onto a new console).
void resyncDiagnostics();

}  // namespace tovela::engine
