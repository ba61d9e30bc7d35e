// Where the app reaches its backend service and the maker's web server.
//
// The product has both fixed when it is built (endpoints/built_in.cpp, from the
// CMake settings TOVELA_BACKEND_AUTH_DOMAIN and TOVELA_UPDATE_HOST). The build that
// the end-to-end tests run takes them from its environment instead
// (endpoints/from_environment.cpp), so that every test run can serve both on
// loopback ports it chose free at run time. Each app library links exactly one of
// the two.
#pragma once

#include <string>

namespace tovela::app {

// The backend service's address, host:port.
std::string backendAddress();

// The host of the web server that serves the version document over HTTPS, with a
// ":port" only where it is not the default one.
std::string updateHost();

}  // namespace tovela::app
