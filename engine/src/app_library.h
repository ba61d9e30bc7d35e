// AppLibrary: the loaded application library ("app.so") and its exports, and the
// checks the engine makes before it starts: the locale data file and the library
// must be readable, the library must export the attach function and the entry point.
// UI thread.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "tovela_app_interface.h"

namespace tovela::engine {

// `path` made absolute against the folder of the running executable when relative.
std::wstring resolveAgainstExecutable(const std::wstring& path);

// The file's bytes, or false with `error` set.
bool readWholeFile(const std::wstring& path, std::vector<uint8_t>& bytes, std::string& error);

// True when `bytes` start with the locale data file's header line.
bool hasLocaleDataHeader(const std::vector<uint8_t>& bytes);

class AppLibrary {
 public:
  // Loads the library and looks up its exports; null with `error` set on failure.
  static std::unique_ptr<AppLibrary> load(const std::wstring& path, const std::string& entrypoint,
                                          std::string& error);
  ~AppLibrary();
  AppLibrary(const AppLibrary&) = delete;
  AppLibrary& operator=(const AppLibrary&) = delete;

  TovelaAppAttachFunction attach() const { return attach_; }
  // Null when the library has no plug-in registrant.
  TovelaAppRegisterPluginsFunction registerPlugins() const { return registerPlugins_; }
  TovelaAppEntryFunction entry() const { return entry_; }

 private:
  AppLibrary() = default;
  HMODULE module_ = nullptr;
  TovelaAppAttachFunction attach_ = nullptr;
  TovelaAppRegisterPluginsFunction registerPlugins_ = nullptr;
  TovelaAppEntryFunction entry_ = nullptr;
};

}  // namespace tovela::engine
