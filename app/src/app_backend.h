// AppBackend: everything the screens ask of the backend platform and of the
// network, behind one interface, so that screen tests can put a fake in its place.
//
// The process has one active backend: the packages' authentication and
// document-database clients of the default backend app and their HTTP client,
// unless a test installs another (not owned). Calls come on the UI thread; each
// asynchronous call completes on it. Failures are exceptions whose what() is the
// text a message shows (for backend calls "[tag/code] message").
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tovela/async/stream.h"
#include "tovela/async/task.h"
#include "tovela/packages/authentication.h"
#include "tovela/packages/backend_core.h"
#include "tovela/packages/document_database.h"
#include "tovela/packages/http_client.h"

namespace tovela::app {

class AppBackend {
 public:
  virtual ~AppBackend() = default;

  // ---- Start-up: initialises the default backend app with the project's options.
  virtual async::Task<> initialize(packages::BackendOptions options) = 0;

  // ---- Accounts
  virtual std::optional<packages::AuthUser> currentUser() = 0;
  // A new stream of sign-in state on every call; its first event is the current state.
  virtual async::Stream<std::optional<packages::AuthUser>> authStateChanges() = 0;
  virtual async::Task<> signIn(std::string email, std::string password) = 0;
  virtual async::Task<> createAccount(std::string email, std::string password) = 0;
  virtual async::Task<> signOut() = 0;

  // ---- Records
  virtual async::Task<packages::QuerySnapshot> get(packages::Query query) = 0;
  // A new live stream of snapshots on every call.
  virtual async::Stream<packages::QuerySnapshot> snapshots(packages::Query query) = 0;
  virtual async::Task<packages::DocumentReference> add(
      std::string collection, std::vector<packages::FieldWrite> writes) = 0;
  virtual async::Task<> update(packages::DocumentReference document,
                               std::vector<packages::FieldWrite> writes) = 0;

  // ---- Network
  // A body longer than `maxBodyBytes` fails the request.
  virtual async::Task<packages::HttpGetResponse> httpGet(std::string url, size_t maxBodyBytes) = 0;

  // The active backend.
  static AppBackend& instance();
  // Installs `backend` (null restores the packages' one); returns the previous one.
  static AppBackend* setInstance(AppBackend* backend);
};

}  // namespace tovela::app
