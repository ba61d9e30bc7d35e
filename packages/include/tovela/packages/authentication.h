// The authentication client of the default backend app: e-mail and password
// accounts.
//
// Loop thread only. currentUser() answers at once from what the package knows: it
// is filled in by initializeBackend() and kept up to date by sign-in, account
// creation, sign-out and the sign-in state events. Each call of authStateChanges()
// makes a new single-subscriber stream; once listened to, its first event is the
// current state (a user or none) and one more follows each change of the signed-in
// user; cancelling the subscription ends it. Failures are BackendExceptions with
// the tag "auth".
#pragma once

#include <optional>
#include <string>

#include "tovela/async/stream.h"
#include "tovela/async/task.h"
#include "tovela/packages/backend_error.h"

namespace tovela::packages {

struct AuthUser {
  std::string uid;
  std::optional<std::string> email;
  friend bool operator==(const AuthUser&, const AuthUser&) = default;
};

class Authentication {
 public:
  static std::optional<AuthUser> currentUser();
  static async::Stream<std::optional<AuthUser>> authStateChanges();
  static async::Task<AuthUser> signInWithEmailAndPassword(std::string email, std::string password);
  static async::Task<AuthUser> createUserWithEmailAndPassword(std::string email,
                                                              std::string password);
  static async::Task<> signOut();

  // Reads the current user from the native side (initializeBackend() calls it).
  static async::Task<> refreshCurrentUser();
};

}  // namespace tovela::packages
