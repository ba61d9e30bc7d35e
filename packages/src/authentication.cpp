/*
 * Keeps one cached signed-in user that currentUser() returns without a native call, and keeps it
 * current from every authentication reply and event. Sign-in and account creation store the user
 * their reply names, signOut clears it once the native call succeeds, and refreshCurrentUser and
 * each auth-state event overwrite it with whatever their value names. Every native call goes over
 * the authentication channel with the tag "auth", and replies are read as maps holding a "uid" and
 * an optional "email".
 */
#include "tovela/packages/authentication.h"

#include <memory>

#include "method_channel.h"
#include "native_event_stream.h"
#include "tovela/channels/channel_names.h"

namespace tovela::packages {

namespace {

constexpr const char* kTag = "auth";
const std::string kChannel = channels::kAuthentication;

// What the package knows of the signed-in user (loop thread only).
std::optional<AuthUser>& knownUser() {
  // Built on first call and never locked, so it relies on the loop-thread-only rule.
  static std::optional<AuthUser> user;
  return user;
}

// Anything that is not a map with a string "uid" means no user; an "email" that is missing or not
// a string leaves email empty, so {"uid":"a","email":null} gives user "a" with no email.
std::optional<AuthUser> userFromValue(const codec::Value& value) {
  if (value.kind() != codec::Kind::Map) return std::nullopt;
  const codec::Value* uid = value.find("uid");
  if (uid == nullptr || uid->kind() != codec::Kind::String) return std::nullopt;
  AuthUser user{uid->asString(), std::nullopt};
  if (const codec::Value* email = value.find("email");
      email != nullptr && email->kind() == codec::Kind::String) {
    user.email = email->asString();
  }
  return user;
}

// Throws before any caller writes the cache, so a reply with no user leaves the known user as it
// was.
AuthUser requireUser(const codec::Value& value) {
  auto user = userFromValue(value);
  if (!user) throw BackendException(kTag, "bad-reply", "The reply names no user.");
  return *user;
}

// Builds the map with the keys "email" and "password" that signIn and createUser both take.
codec::Value credentials(std::string email, std::string password) {
  return codec::Value(codec::Map{{"email", codec::Value(std::move(email))},
                                 {"password", codec::Value(std::move(password))}});
}

}  // namespace

std::optional<AuthUser> Authentication::currentUser() {
  return knownUser();
}

async::Stream<std::optional<AuthUser>> Authentication::authStateChanges() {
  // The native side answers with the current state as the first event.
  return detail::NativeEventStream<std::optional<AuthUser>>::open(
      {kChannel, "listenAuthState", "cancelAuthState", {}, kTag}, [](const codec::Value& event) {
        // The cache is overwritten before the event is delivered, so currentUser() already agrees
        // with it; an event that names no user counts as signed out.
        knownUser() = userFromValue(event);
        return knownUser();
      });
}

async::Task<AuthUser> Authentication::signInWithEmailAndPassword(std::string email,
                                                                 std::string password) {
  codec::Value arguments = credentials(std::move(email), std::move(password));
  const codec::Value reply =
      co_await detail::invokeBackend(kChannel, "signIn", std::move(arguments), kTag);
  AuthUser user = requireUser(reply);
  knownUser() = user;
  co_return user;
}

async::Task<AuthUser> Authentication::createUserWithEmailAndPassword(std::string email,
                                                                     std::string password) {
  codec::Value arguments = credentials(std::move(email), std::move(password));
  const codec::Value reply =
      co_await detail::invokeBackend(kChannel, "createUser", std::move(arguments), kTag);
  AuthUser user = requireUser(reply);
  knownUser() = user;
  co_return user;
}

async::Task<> Authentication::signOut() {
  co_await detail::invokeBackend(kChannel, "signOut", {}, kTag);
  // Runs only after the native call completes without throwing, so a failed sign-out keeps the
  // cached user.
  knownUser().reset();
}

async::Task<> Authentication::refreshCurrentUser() {
  const codec::Value reply = co_await detail::invokeBackend(kChannel, "currentUser", {}, kTag);
  // Unlike sign-in, a reply naming no user is not an error here; it clears the cache.
  knownUser() = userFromValue(reply);
}

}  // namespace tovela::packages
