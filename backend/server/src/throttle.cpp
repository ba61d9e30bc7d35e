#include "throttle.h"

#include <algorithm>
#include <cmath>

namespace tovela::backend {

namespace {
constexpr size_t kPruneAbove = 50'000;

int ceilSeconds(Clock::duration d) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  return std::max<int>(1, static_cast<int>((ms + 999) / 1000));
}
}  // namespace

std::chrono::milliseconds FailureBackoff::windowFor(int failures) const {
  const int doublings = std::min(failures - threshold_, 30);
  const auto window = base_ * (int64_t{1} << doublings);
  return std::min<std::chrono::milliseconds>(window, cap_);
}

std::optional<int> FailureBackoff::blockedFor(const std::string& key, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end() || it->second.failures < threshold_) return std::nullopt;
  const auto until = it->second.last + windowFor(it->second.failures);
  if (now >= until) return std::nullopt;
  return ceilSeconds(until - now);
}

void FailureBackoff::recordFailure(const std::string& key, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (entries_.size() > kPruneAbove) prune(now);
  Entry& e = entries_[key];
  ++e.failures;
  e.last = now;
}

void FailureBackoff::reset(const std::string& key) {
  std::lock_guard lock(mutex_);
  entries_.erase(key);
}

// Forgets keys whose last failure is older than the longest window.
void FailureBackoff::prune(Clock::time_point now) {
  std::erase_if(entries_, [&](const auto& kv) { return now - kv.second.last > cap_; });
}

std::optional<int> TokenBuckets::take(const std::string& key, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (buckets_.size() > kPruneAbove) {
    const auto full = interval_ * burst_;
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

}  // namespace tovela::backend
