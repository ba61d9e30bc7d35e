/*
 * Sends each log line to the sink held in a function-local static; with no sink it writes the line
 * plus a newline to standard error and flushes at once.
 */
#include "app_log.h"

#include <cstdio>
#include <string>
#include <utility>

namespace tovela::app {
namespace {

AppLogSink& sink() {
  static AppLogSink current;
  return current;
}

}  // namespace

void writeAppLog(std::string_view line) {
  if (sink()) {
    sink()(line);
    return;
  }
  std::string text(line);
  text += '\n';
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

AppLogSink setAppLogSink(AppLogSink next) {
  return std::exchange(sink(), std::move(next));
}

}  // namespace tovela::app
