// The throttle of failed sign-ins. It slows password guessing without handing anyone a
// switch that locks another person out:
//   - per account and client address: after 5 failures, each further attempt waits out
//     a back-off window (1 s, doubled with each failure, at most 15 min); a success
//     clears it. This is all that the owner of an account ever meets from their own
//     address, whatever others try elsewhere.
//   - per client address, over all accounts: the same after 20 failures.
//   - per account, over all addresses: at most 100 failures an hour (a bucket of 100,
//     one back each 36 s), so that guesses from many addresses stay far below what
//     a password space of six characters holds.
// An attempt is counted when it begins, before its password is checked, so that
// parallel attempts can never check more passwords than the limits allow.
//
// Time comes in as an argument, so that tests drive it by hand. Safe from any thread.
#pragma once

#include <chrono>
#include <string>
#include <variant>

#include "throttle.h"

namespace tovela::backend {

struct SignInLimits {
  int failuresPerPair = 5;
  int failuresPerAddress = 20;
  int failuresPerAccountPerHour = 100;
  // The first back-off window; it doubles with each further failure.
  std::chrono::milliseconds firstWindow{1000};
};

class SignInThrottle {
 public:
  // One admitted attempt. Unless it ends with succeeded() or failed(), its destruction
  // releases it without counting it (a sign-in that broke off for another reason).
  class Attempt {
   public:
    Attempt(Attempt&& other) noexcept;
    Attempt& operator=(Attempt&&) = delete;
    ~Attempt();
    void succeeded();
    void failed(Clock::time_point now);

   private:
    friend class SignInThrottle;
    Attempt(SignInThrottle& throttle, std::string account, std::string address);
    SignInThrottle* throttle_;
    std::string account_, address_;
  };

  explicit SignInThrottle(SignInLimits limits = {});

  // Admits an attempt to sign in to `account` (project and e-mail) from `address`, or
  // returns the seconds to wait before the next one (at least 1).
  std::variant<Attempt, int> begin(const std::string& account, const std::string& address,
                                   Clock::time_point now);

 private:
  static std::string pairKey(const std::string& account, const std::string& address);

  FailureBackoff pairs_;
  FailureBackoff addresses_;
  TokenBuckets accounts_;
};

}  // namespace tovela::backend
