// The installed version: the "ProductVersion" entry of the running executable's
// version resource, cut before its first "+" ("1.0.0+1" gives "1.0.0"); the whole
// entry when it holds no "+"; empty when the resource has no such entry. Reading
// fails (std::runtime_error) when the executable has no version resource.
//
// The active reader is process-wide; until one is installed reading fails.
// installWindowsVersionReader() makes the reader of the Windows version resource
// the active one. Loop thread only.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "tovela/async/task.h"

namespace tovela::packages {

class InstalledVersionReader {
 public:
  virtual ~InstalledVersionReader() = default;
  virtual async::Task<std::string> readInstalledVersion() = 0;

  // The active reader; throws std::logic_error when none is installed.
  static InstalledVersionReader& instance();
  static void setInstance(std::unique_ptr<InstalledVersionReader> reader);
};

void installWindowsVersionReader();

// The version text for a "ProductVersion" entry (nullopt when there is none).
std::string installedVersionFromProductVersion(const std::optional<std::string>& productVersion);

// The "ProductVersion" entry of a Windows executable's version resource: nullopt
// when the resource has no such entry; throws std::runtime_error when the file has
// no version resource (always on systems other than Windows).
std::optional<std::string> readProductVersion(const std::filesystem::path& executable);

// The path of the running executable.
std::filesystem::path runningExecutable();

}  // namespace tovela::packages
