/*
 * Keeps one backend client per process behind a mutex. initialize makes it from the options, or
 * returns it again for equal options; client hands it to the plug-in halves; reset forgets it, so
 * the next initialize makes a new one. The session folder set beforehand goes to the session store
 * of each client made afterwards.
 */
#include "tovela/plugins/backend_host.h"

namespace tovela::plugins {

using backend_kit::BackendError;
using backend_kit::ErrorDomain;

BackendHost& BackendHost::instance() {
  // Never destroyed: worker threads may still answer while the process ends.
  static BackendHost* host = new BackendHost();
  return *host;
}

std::shared_ptr<backend_kit::BackendClient> BackendHost::initialize(
    const backend_kit::BackendOptions& options) {
  std::lock_guard lock(mutex_);
  if (client_) {
    // Equality of the whole options decides, so a change to any one of them, such as the project
    // id, is refused.
    if (client_->options() == options) return client_;
    throw BackendError(ErrorDomain::Core, "duplicate-app",
                       "The backend was already initialised with other options.");
  }
  client_ = std::make_shared<backend_kit::BackendClient>(
      options, backend_kit::makePlatformTransport(),
      backend_kit::makePlatformSessionStore(sessionFolder_));
  return client_;
}

std::shared_ptr<backend_kit::BackendClient> BackendHost::client(ErrorDomain domain) const {
  std::lock_guard lock(mutex_);
  if (!client_) throw BackendError(domain, "no-app", "The backend has not been initialised.");
  return client_;
}

void BackendHost::setSessionFolder(std::optional<std::filesystem::path> folder) {
  std::lock_guard lock(mutex_);
  sessionFolder_ = std::move(folder);
}

void BackendHost::reset() {
  std::lock_guard lock(mutex_);
  // Callers that still hold the old client keep it; only later lookups find none.
  client_.reset();
}

void replyError(Responder& responder, const BackendError& error) {
  responder.error(error.code(), error.message(), codec::Map{{"tag", codec::Value(error.tag())}});
}

}  // namespace tovela::plugins
