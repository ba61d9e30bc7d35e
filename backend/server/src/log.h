// The service's log: one line per event on standard error. Lines never quote more than
// a bounded amount of outside or stored text, so that one bad request or document
// cannot flood the log, and they carry no control characters.
//
// Threads: safe from any thread; lines are written whole.
#pragma once

#include <string_view>

namespace tovela::backend {

// Method, path (at most 200 bytes, control characters replaced), status and time.
void logRequest(std::string_view method, std::string_view target, int status, double millis);
// "tovela-backend: " and the message, cut at 300 bytes.
void logMessage(std::string_view message);

}  // namespace tovela::backend
