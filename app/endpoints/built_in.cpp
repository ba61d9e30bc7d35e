// The product's endpoints: fixed when the app library is built.
#include "endpoints.h"

#include "tovela/backend_options.h"

namespace tovela::app {

std::string backendAddress() { return backend_options::kAuthDomain; }

std::string updateHost() { return TOVELA_UPDATE_HOST; }

}  // namespace tovela::app
