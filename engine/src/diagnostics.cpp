/*
 * Sends diagnostic lines to one process-wide output handle, serialised by a mutex. The handle is
 * the standard error handle when first used. resyncDiagnostics replaces it with the current one,
 * or with the console itself when a console has no standard error handle. An opened console handle
 * is owned and is closed at the next resync.
 */
#include "diagnostics.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace tovela::engine {
namespace {

struct Output {
  std::mutex mutex;
  HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  // True only for a handle this code opened itself, which it must close when replacing it.
  bool ownsHandle = false;
};

Output& output() {
  static Output* instance = new Output();  // never freed: used until the process ends
  return *instance;
}

}  // namespace

void logLine(std::string_view text) {
  Output& out = output();
  // The line is built before the lock is taken, so the lock covers only the write.
  std::string line = "tovela engine: ";
  line.append(text);
  line.append("\n");
  std::lock_guard lock(out.mutex);
  // With no usable handle, the line is silently discarded.
  if (out.handle == nullptr || out.handle == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(out.handle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

void logFormat(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  // Output longer than 1023 characters is cut off, because vsnprintf always terminates the buffer.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  logLine(buffer);
}

void resyncDiagnostics() {
  Output& out = output();
  std::lock_guard lock(out.mutex);
  HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  bool owns = false;
  if ((handle == nullptr || handle == INVALID_HANDLE_VALUE) && GetConsoleWindow() != nullptr) {
    // A console without a standard error handle: write to the console itself.
    handle = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
    owns = handle != INVALID_HANDLE_VALUE;
  }
  // The earlier handle is closed only if it was opened here; a standard handle belongs to the
  // process.
  if (out.ownsHandle) CloseHandle(out.handle);
  out.handle = handle;
  out.ownsHandle = owns;
}

}  // namespace tovela::engine
