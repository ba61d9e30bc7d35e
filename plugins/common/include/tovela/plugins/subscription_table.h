// SubscriptionTable: a plug-in's live subscriptions (sign-in state listeners, live
// queries), one per event channel of each engine's messenger.
//
// Any thread. The table only keeps them: it hands out what it removes, so that the
// caller stops a subscription outside the table's lock (stopping may wait for a thread
// or send a last event, and must not hold up the other channels).
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tovela_plugin_registrar.h"

namespace tovela::plugins {

// `Subscription` is a movable owner (a std::unique_ptr or std::shared_ptr) whose empty
// value means none.
template <typename Subscription>
class SubscriptionTable {
 public:
  // Keeps `subscription` for (messenger, channel); returns the one it replaces, if any.
  Subscription replace(TovelaMessengerRef messenger, const std::string& channel,
                       Subscription subscription) {
    std::lock_guard lock(mutex_);
    Subscription& slot = active_[{messenger, channel}];
    std::swap(slot, subscription);
    return subscription;
  }

  // Removes and returns the subscription of (messenger, channel), if any.
  Subscription take(TovelaMessengerRef messenger, const std::string& channel) {
    std::lock_guard lock(mutex_);
    auto found = active_.find({messenger, channel});
    if (found == active_.end()) return Subscription();
    Subscription taken = std::move(found->second);
    active_.erase(found);
    return taken;
  }

  // Removes and returns every subscription of `messenger` (its engine shuts down).
  std::vector<Subscription> takeAll(TovelaMessengerRef messenger) {
    std::vector<Subscription> taken;
    std::lock_guard lock(mutex_);
    for (auto it = active_.begin(); it != active_.end();) {
      if (it->first.first == messenger) {
        taken.push_back(std::move(it->second));
        it = active_.erase(it);
      } else {
        ++it;
      }
    }
    return taken;
  }

 private:
  std::mutex mutex_;
  std::map<std::pair<TovelaMessengerRef, std::string>, Subscription> active_;
};

}  // namespace tovela::plugins
