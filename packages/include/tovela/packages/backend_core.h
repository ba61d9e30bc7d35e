// Initialisation of the default backend app.
//
// initializeBackend() hands the six options of the backend project to the native
// backend plug-in and completes once the backend is ready, including the
// authentication package's current user; it fails with a BackendException (tag
// "core") otherwise. Call it once at start, on the app's loop, before any other
// backend call. The options are passed on and never logged.
#pragma once

#include <string>

#include "tovela/async/task.h"
#include "tovela/packages/backend_error.h"

namespace tovela::packages {

struct BackendOptions {
  std::string apiKey;
  std::string appId;
  std::string messagingSenderId;
  std::string projectId;
  std::string authDomain;
  std::string storageBucket;
};

async::Task<> initializeBackend(BackendOptions options);

}  // namespace tovela::packages
