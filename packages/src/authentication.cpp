#include "tovela/packages/authentication.h"

#include <memory>

#include "method_channel.h"
#include "tovela/channels/channel_names.h"

namespace tovela::packages {

namespace {

constexpr const char* kTag = "auth";
const std::string kChannel = channels::kAuthentication;

// What the package knows of the signed-in user (loop thread only).
std::optional<AuthUser>& knownUser() {
  static std::optional<AuthUser> user;
  return user;
}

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

AuthUser requireUser(const codec::Value& value) {
  auto user = userFromValue(value);
  if (!user) throw BackendException(kTag, "bad-reply", "The reply names no user.");
  return *user;
}

codec::Value credentials(std::string email, std::string password) {
  return codec::Value(codec::Map{{"email", codec::Value(std::move(email))},
                                 {"password", codec::Value(std::move(password))}});
}

// One stream's link to its native subscription. The stream's callbacks hold it,
// and it holds the controller while the stream is listened to; cancelling breaks
// that loop.
struct StateStream {
  std::optional<async::StreamController<std::optional<AuthUser>>> controller;
  std::unique_ptr<detail::EventSubscription> subscription;
};

// The native side answers with the current state as the first event.
async::Task<> requestStateEvents(std::string channel, std::weak_ptr<StateStream> weak) {
  try {
    codec::Value arguments = codec::Map{{"channel", codec::Value(channel)}};
    co_await detail::invokeBackend(kChannel, "listenAuthState", std::move(arguments), kTag);
  } catch (const BackendException&) {
    if (auto strong = weak.lock(); strong && strong->controller) {
      strong->controller->addError(std::current_exception());
    }
  }
}

void startSubscription(const std::shared_ptr<StateStream>& link) {
  const std::string channel = detail::EventSubscription::newChannelName(kChannel);
  std::weak_ptr<StateStream> weak = link;
  link->subscription = std::make_unique<detail::EventSubscription>(
      kChannel, channel, "cancelAuthState",
      [weak](const codec::Value& event) {
        auto strong = weak.lock();
        if (!strong || !strong->controller) return;
        knownUser() = userFromValue(event);
        strong->controller->add(knownUser());
      },
      [weak](const codec::MethodError& error) {
        auto strong = weak.lock();
        if (!strong || !strong->controller) return;
        strong->controller->addError(
            std::make_exception_ptr(detail::toBackendException(error, kTag)));
      });
  static_cast<void>(requestStateEvents(channel, weak));  // detached
}

}  // namespace

std::optional<AuthUser> Authentication::currentUser() {
  return knownUser();
}

async::Stream<std::optional<AuthUser>> Authentication::authStateChanges() {
  auto link = std::make_shared<StateStream>();
  link->controller.emplace(
      async::StreamKind::SingleSubscriber, [link] { startSubscription(link); },
      [link] {
        link->subscription.reset();
        link->controller.reset();
      });
  return link->controller->stream();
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
  knownUser().reset();
}

async::Task<> Authentication::refreshCurrentUser() {
  const codec::Value reply = co_await detail::invokeBackend(kChannel, "currentUser", {}, kTag);
  knownUser() = userFromValue(reply);
}

}  // namespace tovela::packages
