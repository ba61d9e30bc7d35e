// Executables here carry no Windows version resource.
#include <stdexcept>

#include "tovela/packages/installed_version.h"

namespace tovela::packages {

std::optional<std::string> readProductVersion(const std::filesystem::path& executable) {
  throw std::runtime_error(executable.string() + " has no version resource");
}

std::filesystem::path runningExecutable() {
  return std::filesystem::read_symlink("/proc/self/exe");
}

}  // namespace tovela::packages
