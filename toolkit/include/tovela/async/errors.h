// Error text and the report of errors that no one awaited.
//
// An operation that is started and never awaited (fire-and-forget) has nobody to
// hand its error to. Such an error is reported exactly once through
// reportUncaughtError: by default one line on standard error, nothing else.
// Tests replace the handler to observe reports.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace tovela::async {

// The text form of an error: what() of a std::exception, otherwise "unknown error".
std::string describeError(std::exception_ptr error);

// Reports an error that escaped a fire-and-forget operation. Loop thread.
void reportUncaughtError(std::exception_ptr error);

using UncaughtErrorHandler = std::function<void(std::exception_ptr)>;

// Replaces the report handler; an empty handler restores the default (standard
// error). Returns the previous handler.
UncaughtErrorHandler setUncaughtErrorHandler(UncaughtErrorHandler handler);

// Thrown into an operation that waits on a Future whose Promise was destroyed
// without being completed.
class BrokenPromise : public std::exception {
 public:
  const char* what() const noexcept override { return "the operation was abandoned"; }
};

}  // namespace tovela::async
