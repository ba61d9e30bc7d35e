/*
 * Admits or refuses a sign-in attempt against three limits at once: a back-off per
 * account-and-address pair, a back-off per address, and an hourly token bucket per account.
 * begin() reserves them in that order, and when a later limit refuses it releases what it already
 * reserved. An admitted Attempt then records a failure, clears the pair on success, or, when
 * dropped, releases everything uncounted.
 */
#include "sign_in_throttle.h"

#include <chrono>
#include <utility>

namespace tovela::backend {

namespace {
constexpr std::chrono::minutes kLongestWindow{15};
}  // namespace

// The account bucket holds failuresPerAccountPerHour tokens and gets one back every hour divided
// by that count: 100 gives one every 36000 ms.
SignInThrottle::SignInThrottle(SignInLimits limits)
    : pairs_(limits.failuresPerPair, limits.firstWindow, kLongestWindow),
      addresses_(limits.failuresPerAddress, limits.firstWindow, kLongestWindow),
      accounts_(limits.failuresPerAccountPerHour, std::chrono::milliseconds(std::chrono::hours(1)) /
                                                      limits.failuresPerAccountPerHour) {}

std::string SignInThrottle::pairKey(const std::string& account, const std::string& address) {
  // The account and the address are joined by the 0x1f control byte, so different splits of the
  // same characters give different keys.
  return account + '\x1f' + address;
}

std::variant<SignInThrottle::Attempt, int> SignInThrottle::begin(const std::string& account,
                                                                 const std::string& address,
                                                                 Clock::time_point now) {
  const std::string pair = pairKey(account, address);
  if (auto wait = pairs_.reserve(pair, now)) return *wait;
  if (auto wait = addresses_.reserve(address, now)) {
    pairs_.release(pair);
    return *wait;
  }
  if (auto wait = accounts_.take(account, now)) {
    pairs_.release(pair);
    addresses_.release(address);
    return *wait;
  }
  return Attempt(*this, account, address);
}

SignInThrottle::Attempt::Attempt(SignInThrottle& throttle, std::string account, std::string address)
    : throttle_(&throttle), account_(std::move(account)), address_(std::move(address)) {}

SignInThrottle::Attempt::Attempt(Attempt&& other) noexcept
    : throttle_(std::exchange(other.throttle_, nullptr)),
      account_(std::move(other.account_)),
      address_(std::move(other.address_)) {}

// Runs its body only for an attempt that neither succeeded nor failed and was not moved from. It
// undoes all three reservations, including giving back the account's token.
SignInThrottle::Attempt::~Attempt() {
  if (!throttle_) return;
  throttle_->pairs_.release(pairKey(account_, address_));
  throttle_->addresses_.release(address_);
  throttle_->accounts_.giveBack(account_);
}

void SignInThrottle::Attempt::succeeded() {
  // A success clears the pair's back-off entirely but only releases the address reservation, so
  // failures counted for the address remain.
  throttle_->pairs_.reset(pairKey(account_, address_));
  throttle_->addresses_.release(address_);
  throttle_->accounts_.giveBack(account_);
  throttle_ = nullptr;
}

void SignInThrottle::Attempt::failed(Clock::time_point now) {
  throttle_->pairs_.recordFailure(pairKey(account_, address_), now);
  throttle_->addresses_.recordFailure(address_, now);
  throttle_ = nullptr;  // the account's token stays spent
}

}  // namespace tovela::backend
