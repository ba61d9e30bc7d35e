/*
 * Keeps one process-wide InstalledVersionReader, which callers reach through instance() once an
 * install function has set it. The resource-based reader reads the running executable's product
 * version and keeps only the part before any '+'.
 */
#include "tovela/packages/installed_version.h"

#include <stdexcept>

namespace tovela::packages {

namespace {

std::unique_ptr<InstalledVersionReader>& activeReader() {
  static std::unique_ptr<InstalledVersionReader> reader;
  return reader;
}

class ResourceVersionReader : public InstalledVersionReader {
 public:
  async::Task<std::string> readInstalledVersion() override {
    co_return installedVersionFromProductVersion(readProductVersion(runningExecutable()));
  }
};

}  // namespace

std::string installedVersionFromProductVersion(const std::optional<std::string>& productVersion) {
  if (!productVersion) return {};
  // For example "1.0.1+42" gives "1.0.1"; with no '+', find returns npos and the whole string is
  // kept.
  return productVersion->substr(0, productVersion->find('+'));
}

InstalledVersionReader& InstalledVersionReader::instance() {
  // Throws until setInstance or installWindowsVersionReader has stored a reader.
  if (!activeReader()) throw std::logic_error("no installed-version reader is installed");
  return *activeReader();
}

void InstalledVersionReader::setInstance(std::unique_ptr<InstalledVersionReader> reader) {
  activeReader() = std::move(reader);
}

void installWindowsVersionReader() {
  InstalledVersionReader::setInstance(std::make_unique<ResourceVersionReader>());
}

}  // namespace tovela::packages
