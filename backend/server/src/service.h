// Request handling: one HTTP request in, one response out, with no socket I/O. The
// service checks the project and API key, the session, the body and the access rules,
// reads and writes through the store, and for a live query returns what the stream
// needs instead of a body.
//
// Threads: handle() may run on many threads at once; it blocks while a write commits
// and while a password is hashed or checked on the hashing pool (when that is full,
// the request is answered `unavailable` at once).
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "crypto.h"
#include "hashing_pool.h"
#include "live_hub.h"
#include "sign_in_throttle.h"
#include "store.h"
#include "throttle.h"

namespace tovela::backend {

struct Request {
  std::string method;  // "GET", "POST", ...
  std::string target;  // path as sent
  std::string body;
  std::string project;        // X-Tovela-Project
  std::string apiKey;         // X-Tovela-Api-Key
  std::string authorization;  // Authorization
  std::string clientAddress;
};

struct Response {
  int status = 200;
  std::string body;  // JSON
  std::optional<int> retryAfterSeconds;
  std::optional<ListenSpec> listen;  // set: answer with an event stream instead of `body`
};

struct ServiceOptions {
  PasswordHashCost hashCost;
  std::chrono::seconds sessionLifetime{30 * 24 * 3600};
  int lookupBurstPerPerson = 10;
  std::chrono::milliseconds lookupIntervalPerPerson{5000};
  int lookupBurstPerAddress = 60;
  std::chrono::milliseconds lookupIntervalPerAddress{1000};
  SignInLimits signIn;
  // New families per person: this many at once, then as many again over an hour.
  int familiesPerPersonPerHour = 20;
  // Sign-ups per client address, counted whether or not the e-mail was free.
  int signUpBurstPerAddress = 10;
  std::chrono::milliseconds signUpIntervalPerAddress{60000};
};

class Service {
 public:
  Service(
      Store& store, LiveHub& hub, HashingPool& hashing, ServiceOptions options,
      std::function<Clock::time_point()> clock = [] { return Clock::now(); },
      SessionClock sessionClock = systemSeconds);

  Response handle(const Request& request);

 private:
  struct Caller {
    std::string uid;
    std::string email;
    std::string sessionHash;
    int64_t sessionExpiresAt = 0;
  };

  Response route(const Request& request);
  void checkProject(const Request& request);
  Caller requireSession(const Request& request);
  // The hash of the request's bearer token; throws unauthenticated when it has none.
  static std::string sessionHashOf(const Request& request);
  Caller sessionOf(const Request& request, const std::string& sessionHash);

  Response signUp(const Request& request);
  Response signIn(const Request& request);
  Response signOut(const Request& request);
  Response currentAccount(const Request& request);
  Response addDocument(const Request& request, const std::string& collection);
  Response updateDocument(const Request& request, const std::string& collection,
                          const std::string& id);
  Response runQuery(const Request& request, const std::string& collection);
  Response listen(const Request& request, const std::string& collection);

  // Takes an invite-code look-up from the caller's and the address's allowance; throws
  // resource-exhausted when either is used up.
  void throttleLookup(const Request& request, const Caller& caller);
  // On the hashing pool; throw unavailable when it is full.
  std::string hashOnPool(const std::string& password);
  bool verifyOnPool(const std::string& password, const std::string& encodedHash);
  Response sessionResponse(const std::string& uid, const std::string& email,
                           const std::string& token, int64_t expiresAt);

  Store& store_;
  LiveHub& hub_;
  const ServiceOptions options_;
  std::function<Clock::time_point()> clock_;
  SessionClock sessionClock_;
  HashingPool& hashing_;
  std::string dummyHash_;  // verified against for unknown e-mails, so both cases cost the same

  SignInThrottle signIns_;
  TokenBuckets personLookups_;
  TokenBuckets familyAdds_;
  TokenBuckets addressLookups_;
  TokenBuckets addressSignUps_;

  std::mutex projectsMutex_;
  std::unordered_map<std::string, std::string> projectKeys_;  // id -> key hash, known good
};

// Parses a JSON body with a bound on nesting; throws ApiError(invalid-argument).
nlohmann::json parseJsonBody(const std::string& body);

std::string errorBody(ErrorCode code, const std::string& message);

bool isValidProjectId(const std::string& id);
bool isValidApiKey(const std::string& key);
std::string generateApiKey();

}  // namespace tovela::backend
