// The endpoints of the app that the end-to-end tests run: the test starts the
// backend service and the update server on loopback ports chosen free at run time
// and names them in the app's environment. Without them this build refuses to run
// rather than reach the product's addresses.
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "endpoints.h"

namespace tovela::app {

namespace {

std::string required(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    throw std::runtime_error(std::string("the test build of the app needs ") + name);
  }
  return value;
}

}  // namespace

std::string backendAddress() { return required("TOVELA_E2E_BACKEND_ADDRESS"); }

std::string updateHost() { return required("TOVELA_E2E_UPDATE_HOST"); }

}  // namespace tovela::app
