/*
 * Two per-key limiters, each a hash map under a mutex that is pruned once it holds more than
 * 50,000 keys. FailureBackoff counts failed and running attempts. Past its threshold it allows one
 * attempt at a time, each after a window that doubles per failure up to a cap. Every reserve must
 * be ended by recordFailure, release or reset. TokenBuckets adds one token per interval, up to
 * burst, and each take spends one. Both return whole seconds to wait, rounded up, or nothing when
 * the call may proceed.
 */
#include "throttle.h"

#include <algorithm>
#include <cmath>

namespace tovela::backend {

namespace {
constexpr size_t kPruneAbove = 50'000;

int ceilSeconds(Clock::duration d) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  // Rounds up and never gives 0; for example, 1001 ms gives 2 and 0 ms gives 1.
  return std::max<int>(1, static_cast<int>((ms + 999) / 1000));
}
}  // namespace

std::chrono::milliseconds FailureBackoff::windowFor(int failures) const {
  // reserve calls this only with no running attempt, so failures has reached threshold_ and the
  // shift is at least 0. For example, with two failures past the threshold the window is four
  // times base_.
  const int doublings = std::min(failures - threshold_, 30);
  const auto window = base_ * (int64_t{1} << doublings);
  return std::min<std::chrono::milliseconds>(window, cap_);
}

std::optional<int> FailureBackoff::reserve(const std::string& key, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (entries_.size() > kPruneAbove) prune(now);
  Entry& e = entries_[key];
  if (e.failures + e.running >= threshold_) {
    if (e.running > 0) return 1;  // the one attempt allowed now is still running
    const auto until = e.last + windowFor(e.failures);
    if (now < until) return ceilSeconds(until - now);
  }
  // The count of running attempts goes back down through endAttempt.
  ++e.running;
  return std::nullopt;
}

void FailureBackoff::recordFailure(const std::string& key, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return;
  ++it->second.failures;
  it->second.last = now;
  endAttempt(it);
}

void FailureBackoff::release(const std::string& key) {
  std::lock_guard lock(mutex_);
  if (auto it = entries_.find(key); it != entries_.end()) endAttempt(it);
}

void FailureBackoff::reset(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return;
  it->second.failures = 0;
  endAttempt(it);
}

void FailureBackoff::endAttempt(std::unordered_map<std::string, Entry>::iterator it) {
  if (it->second.running > 0) --it->second.running;
  // An entry with nothing running and no failures carries no state and is removed.
  if (it->second.running == 0 && it->second.failures == 0) entries_.erase(it);
}

// Forgets keys without a running attempt whose last failure is older than the longest
// window.
void FailureBackoff::prune(Clock::time_point now) {
  std::erase_if(entries_, [&](const auto& kv) {
    return kv.second.running == 0 && now - kv.second.last > cap_;
  });
}

std::optional<int> TokenBuckets::take(const std::string& key, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (buckets_.size() > kPruneAbove) {
    const auto full = interval_ * burst_;
    // A bucket idle longer than interval_ * burst_ would be full again, and a new one starts full,
    // so erasing it changes nothing.
    std::erase_if(buckets_, [&](const auto& kv) { return now - kv.second.updated > full; });
  }
  auto [it, fresh] = buckets_.try_emplace(key, Bucket{static_cast<double>(burst_), now});
  Bucket& b = it->second;
  if (!fresh && now > b.updated) {
    const double gained =
        std::chrono::duration<double>(now - b.updated) / std::chrono::duration<double>(interval_);
    b.tokens = std::min<double>(burst_, b.tokens + gained);
    b.updated = now;
  }
  if (b.tokens >= 1.0) {
    b.tokens -= 1.0;
    return std::nullopt;
  }
  const auto wait = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(interval_) * (1.0 - b.tokens));
  return ceilSeconds(wait);
}

void TokenBuckets::giveBack(const std::string& key) {
  std::lock_guard lock(mutex_);
  if (auto it = buckets_.find(key); it != buckets_.end())
    it->second.tokens = std::min<double>(burst_, it->second.tokens + 1.0);
}

}  // namespace tovela::backend
