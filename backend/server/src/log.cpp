#include "log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace tovela::backend {

namespace {

std::mutex logMutex;

// At most `limit` bytes of the text, each byte below `lowest` or outside ASCII as '?'.
std::string printable(std::string_view text, size_t limit, unsigned char lowest) {
  std::string out;
  for (char c : text.substr(0, limit)) {
    const auto u = static_cast<unsigned char>(c);
    out.push_back(u < lowest || u >= 0x7f ? '?' : c);
  }
  if (text.size() > limit) out += "...";
  return out;
}

}  // namespace

void logRequest(std::string_view method, std::string_view target, int status, double millis) {
  const std::string safeTarget = printable(target, 200, '!');  // no spaces: they part the fields
  std::string safeMethod;
  for (char c : method.substr(0, 16)) safeMethod.push_back((c >= 'A' && c <= 'Z') ? c : '?');
  std::lock_guard lock(logMutex);
  std::fprintf(stderr, "%s %s %d %.1fms\n", safeMethod.c_str(), safeTarget.c_str(), status, millis);
}

void logMessage(std::string_view message) {
  const std::string line = printable(message, 300, ' ');
  std::lock_guard lock(logMutex);
  std::fprintf(stderr, "tovela-backend: %s\n", line.c_str());
}

}  // namespace tovela::backend
