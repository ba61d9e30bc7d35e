/*
 * Tests a SubscriptionTable that holds one owned entry per messenger and channel pair. replace
 * installs an entry and hands back the one it displaced, or null when the slot was empty. take
 * removes one entry, and takeAll removes every entry of one messenger. The messengers are
 * addresses in a static array.
 */
#include "tovela/plugins/subscription_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace tovela::plugins {
namespace {

// Two engines' messengers; the table only compares them.
TovelaMessengerRef messenger(int n) {
  // The array is static, so the same n yields the same address on every call; n must be 0 or 1,
  // and the address is never dereferenced.
  static int engines[2];
  return reinterpret_cast<TovelaMessengerRef>(&engines[n]);
}

using Table = SubscriptionTable<std::unique_ptr<std::string>>;

TEST(SubscriptionTableTest, KeepsOnePerChannelOfEachMessengerAndHandsOutWhatItRemoves) {
  Table table;
  EXPECT_EQ(table.replace(messenger(0), "a/events/1", std::make_unique<std::string>("first")),
            nullptr);
  const auto replaced =
      table.replace(messenger(0), "a/events/1", std::make_unique<std::string>("second"));
  ASSERT_NE(replaced, nullptr);
  EXPECT_EQ(*replaced, "first") << "the caller stops the one that was replaced";
  table.replace(messenger(0), "a/events/2", std::make_unique<std::string>("other channel"));
  table.replace(messenger(1), "a/events/1", std::make_unique<std::string>("other engine"));

  // Messenger 1 holds only "a/events/1"; the channel that messenger 0 subscribed does not match
  // another messenger.
  EXPECT_EQ(table.take(messenger(1), "a/events/2"), nullptr);
  std::vector<std::string> shutDown;
  for (const auto& taken : table.takeAll(messenger(0))) shutDown.push_back(*taken);
  // Sorted because the test does not depend on the order takeAll returns.
  std::sort(shutDown.begin(), shutDown.end());
  EXPECT_EQ(shutDown, (std::vector<std::string>{"other channel", "second"}));
  // The first takeAll removed all of messenger 0's entries, so a second call finds none.
  EXPECT_TRUE(table.takeAll(messenger(0)).empty());

  const auto kept = table.take(messenger(1), "a/events/1");
  ASSERT_NE(kept, nullptr) << "another engine's subscriptions outlive the first one's shutdown";
  EXPECT_EQ(*kept, "other engine");
  // take removes what it returns, so taking the same key again yields null.
  EXPECT_EQ(table.take(messenger(1), "a/events/1"), nullptr);
}

}  // namespace
}  // namespace tovela::plugins
