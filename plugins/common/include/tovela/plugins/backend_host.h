// The process's backend client, shared by the backend plug-in halves.
//
// The backend-core half makes the client when the app initialises the backend;
// the authentication and document-database halves use it. Blocking kit calls run
// on the shared worker threads. Thread-safe.
#ifndef TOVELA_PLUGINS_BACKEND_HOST_H_
#define TOVELA_PLUGINS_BACKEND_HOST_H_

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "tovela/backend_kit/client.h"
#include "tovela/backend_kit/error.h"
#include "tovela/plugins/channel.h"
#include "tovela/threads/thread_pool.h"

namespace tovela::plugins {

class BackendHost {
 public:
  static BackendHost& instance();

  // Makes the client for `options`, or returns the existing one when it was made
  // with the same options. Throws BackendError (tag "core") for unusable options
  // or when a client with other options exists.
  std::shared_ptr<backend_kit::BackendClient> initialize(
      const backend_kit::BackendOptions& options);

  // The client; throws BackendError with `domain`'s tag and code "no-app" when the
  // backend has not been initialised.
  std::shared_ptr<backend_kit::BackendClient> client(backend_kit::ErrorDomain domain) const;

  threads::ThreadPool& workers() { return workers_; }

  // Tests: keep sessions in `folder` instead of the user's folder, and forget the
  // client so that the next initialisation starts afresh, as after a restart.
  void setSessionFolder(std::optional<std::filesystem::path> folder);
  void reset();

 private:
  BackendHost() = default;

  mutable std::mutex mutex_;
  std::shared_ptr<backend_kit::BackendClient> client_;
  std::optional<std::filesystem::path> sessionFolder_;
  threads::ThreadPool workers_{4};
};

// Answers with the kit error's code and message; its tag travels in the details
// ({"tag": "auth"}).
void replyError(Responder& responder, const backend_kit::BackendError& error);

}  // namespace tovela::plugins

#endif  // TOVELA_PLUGINS_BACKEND_HOST_H_
