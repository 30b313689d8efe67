#include "sparql-eval/plan/recency_cache.h"

#include <gtest/gtest.h>

#include <string>

#include "sparql-eval/plan/join_order_cache.h"

namespace korvan::sparql_eval {
namespace {

using Cache = RecencyCache<uint64_t, std::string>;

TEST(RecencyCache, EvictsTheLeastRecentlyUsed) {
  Cache cache(3, 1000);
  for (uint64_t k = 0; k < 3; ++k) EXPECT_TRUE(cache.insert(k, std::to_string(k), 10));
  ASSERT_NE(cache.find(0), nullptr);  // 0 becomes the most recent
  EXPECT_TRUE(cache.insert(3, "3", 10));
  EXPECT_EQ(cache.find(1), nullptr);  // the least recently used left
  EXPECT_NE(cache.find(0), nullptr);
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_EQ(cache.counters().evictions, 1u);
  EXPECT_EQ(cache.counters().hits, 2u);
  EXPECT_EQ(cache.counters().misses, 1u);
}

TEST(RecencyCache, AHitOnTheMostRecentEntryKeepsItsStamp) {
  Cache cache(4, 1000);
  EXPECT_TRUE(cache.insert(1, "a", 1));
  const auto stamp = cache.stamp_of(1);
  ASSERT_NE(cache.find(1), nullptr);
  ASSERT_NE(cache.find(1), nullptr);
  EXPECT_EQ(cache.stamp_of(1), stamp);
}

TEST(RecencyCache, ByteBudgetRejectionAndReplacement) {
  Cache cache(10, 100);
  EXPECT_FALSE(cache.insert(1, "too big", 101));
  EXPECT_EQ(cache.counters().rejections, 1u);
  EXPECT_TRUE(cache.insert(1, "a", 40));
  EXPECT_TRUE(cache.insert(2, "b", 40));
  // A large entry evicts until both bounds hold.
  EXPECT_TRUE(cache.insert(3, "c", 90));
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.bytes_used(), 90u);
  EXPECT_EQ(cache.counters().evictions, 2u);
  // Replacing an entry of the same key is no eviction.
  EXPECT_TRUE(cache.insert(3, "d", 50));
  EXPECT_EQ(*cache.find(3), "d");
  EXPECT_EQ(cache.bytes_used(), 50u);
  EXPECT_EQ(cache.counters().evictions, 2u);

  Cache none(0, 100);
  EXPECT_FALSE(none.insert(1, "a", 1));
  EXPECT_EQ(none.size(), 0u);
}

TEST(RecencyCache, TheClockRenumbersInRecencyOrder) {
  Cache cache(4, 1000);
  EXPECT_TRUE(cache.insert(1, "a", 1));
  EXPECT_TRUE(cache.insert(2, "b", 1));
  cache.set_clock_for_test(UINT64_MAX);
  EXPECT_TRUE(cache.insert(3, "c", 1));
  EXPECT_EQ(cache.stamp_of(1), 0u);
  EXPECT_EQ(cache.stamp_of(2), 1u);
  EXPECT_EQ(cache.stamp_of(3), 2u);
}

TEST(JoinOrderCache, OrdersOfAnotherLengthAreNotTrusted) {
  JoinOrderCache cache;
  const JoinOrderCacheKey key{join_order_dataset_fingerprint(10, 20), 7};
  EXPECT_EQ(cache.lookup(key, 2), nullptr);
  cache.store(key, std::make_shared<const std::vector<size_t>>(std::vector<size_t>{1, 0}));
  ASSERT_NE(cache.lookup(key, 2), nullptr);
  EXPECT_EQ(*cache.lookup(key, 2), (std::vector<size_t>{1, 0}));
  EXPECT_EQ(cache.lookup(key, 3), nullptr);
  EXPECT_NE(join_order_dataset_fingerprint(10, 20), join_order_dataset_fingerprint(10, 21));
  EXPECT_NE(join_order_dataset_fingerprint(10, 20), join_order_dataset_fingerprint(11, 20));
}

}  // namespace
}  // namespace korvan::sparql_eval
