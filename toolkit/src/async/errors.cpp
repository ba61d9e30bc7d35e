/*
 * Turns stored exceptions into text and sends errors that nobody awaited to one replaceable
 * handler, or to stderr when none is set.
 */
#include "tovela/async/errors.h"

#include <cstdio>
#include <utility>

namespace tovela::async {

namespace {
UncaughtErrorHandler& uncaughtErrorHandler() {
  static UncaughtErrorHandler handler;
  return handler;
}
}  // namespace

std::string describeError(std::exception_ptr error) {
  if (!error) return "no error";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    // Thrown values not derived from std::exception carry no message to read.
    return "unknown error";
  }
}

void reportUncaughtError(std::exception_ptr error) {
  if (const auto& handler = uncaughtErrorHandler()) {
    handler(error);
    return;
  }
  std::fprintf(stderr, "Uncaught error in an asynchronous operation: %s\n",
               describeError(error).c_str());
  std::fflush(stderr);
}

UncaughtErrorHandler setUncaughtErrorHandler(UncaughtErrorHandler handler) {
  // Returns the old handler so a caller can restore it; setting an empty handler brings back the
  // stderr output.
  return std::exchange(uncaughtErrorHandler(), std::move(handler));
}

}  // namespace tovela::async
