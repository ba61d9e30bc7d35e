// Rate limits kept in memory: an exponential back-off after repeated failures
// (sign-in) and token buckets (invite-code look-ups). Time comes in as an argument so
// that tests drive it by hand. Each object is safe to use from several threads.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace tovela::backend {

using Clock = std::chrono::steady_clock;

// After `threshold` failures for one key, every attempt within a window after the
// latest failure is refused; the window is `base`, doubled for each further failure,
// at most `cap`.
class FailureBackoff {
 public:
  FailureBackoff(int threshold, std::chrono::milliseconds base, std::chrono::milliseconds cap)
      : threshold_(threshold), base_(base), cap_(cap) {}

  // Seconds to wait (at least 1) when an attempt now would be refused.
  std::optional<int> blockedFor(const std::string& key, Clock::time_point now);
  void recordFailure(const std::string& key, Clock::time_point now);
  void reset(const std::string& key);

 private:
  struct Entry {
    int failures = 0;
    Clock::time_point last;
  };
  std::chrono::milliseconds windowFor(int failures) const;
  void prune(Clock::time_point now);

  const int threshold_;
  const std::chrono::milliseconds base_;
  const std::chrono::milliseconds cap_;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

// Per key: `burst` tokens, one more every `interval`.
class TokenBuckets {
 public:
  TokenBuckets(int burst, std::chrono::milliseconds interval)
      : burst_(burst), interval_(interval) {}

  // Takes a token; when none is left returns the seconds until one is (at least 1).
  std::optional<int> take(const std::string& key, Clock::time_point now);

 private:
  struct Bucket {
    double tokens;
    Clock::time_point updated;
  };
  const int burst_;
  const std::chrono::milliseconds interval_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace tovela::backend
