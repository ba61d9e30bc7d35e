// Rate limits kept in memory: an exponential back-off after repeated failures and token
// buckets. Time comes in as an argument so that tests drive it by hand. Each object is
// safe to use from several threads.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace tovela::backend {

using Clock = std::chrono::steady_clock;

// Attempts per key, each reserved before it runs and then counted as a failure or
// released. While failures and running attempts together stay below `threshold`, an
// attempt is admitted at once; from there on one at a time, and only after a window
// since the latest failure: `base`, doubled for each further failure, at most `cap`.
// So parallel attempts never run more than the threshold allows.
class FailureBackoff {
 public:
  FailureBackoff(int threshold, std::chrono::milliseconds base, std::chrono::milliseconds cap)
      : threshold_(threshold), base_(base), cap_(cap) {}

  // Reserves an attempt, or returns the seconds to wait (at least 1).
  std::optional<int> reserve(const std::string& key, Clock::time_point now);
  // Ends a reserved attempt as a failure.
  void recordFailure(const std::string& key, Clock::time_point now);
  // Ends a reserved attempt without counting it.
  void release(const std::string& key);
  // Ends a reserved attempt and forgets the key's failures.
  void reset(const std::string& key);

 private:
  struct Entry {
    int failures = 0;
    int running = 0;
    Clock::time_point last;
  };
  void endAttempt(std::unordered_map<std::string, Entry>::iterator it);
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
  // Returns a token taken for something that did not count after all.
  void giveBack(const std::string& key);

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
