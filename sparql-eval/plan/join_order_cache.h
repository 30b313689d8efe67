// The join-order cache: the orders planned for basic graph patterns, shared by every BGP
// evaluation under one engine state, so that a BGP met again is not planned again.
//
// An order is stored under two hashes only: a fingerprint of the dataset (its quad and term
// counts) and a hash of the compiled patterns, graph scope and initial bound flags that the BGP
// evaluation computes. A cached order is trusted when both match and its length is the number
// of patterns. Bounded like the plan cache (4096 entries, 64 MiB); an entry costs 8 bytes per
// pattern plus 48. The lock is held for one lookup or one store, never while planning.
//
//   JoinOrderCache cache;
//   const JoinOrderCacheKey key{join_order_dataset_fingerprint(quads, terms), patterns_hash};
//   JoinOrder order = cache.lookup(key, n);
//   if (!order) cache.store(key, order = plan(...));
#ifndef KORVAN_SPARQL_EVAL_PLAN_JOIN_ORDER_CACHE_H_
#define KORVAN_SPARQL_EVAL_PLAN_JOIN_ORDER_CACHE_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "sparql-eval/plan/recency_cache.h"

namespace korvan::sparql_eval {

inline constexpr uint64_t kJoinOrderCacheEntries = 4096;
inline constexpr uint64_t kJoinOrderCacheBytes = 64ull << 20;

struct JoinOrderCacheKey {
  uint64_t dataset = 0;   // join_order_dataset_fingerprint
  uint64_t patterns = 0;  // the patterns' slot keys, graph scope and initial bound flags
  friend bool operator==(const JoinOrderCacheKey&, const JoinOrderCacheKey&) = default;
};

inline void fixed_hash_append(hash::FixedHasher& h, const JoinOrderCacheKey& key) {
  h.write_int(key.dataset);
  h.write_int(key.patterns);
}

// The dataset part of the key, from its quad count and term count.
uint64_t join_order_dataset_fingerprint(uint64_t quad_count, uint64_t term_count);

using JoinOrder = std::shared_ptr<const std::vector<size_t>>;

class JoinOrderCache {
 public:
  JoinOrderCache(uint64_t max_entries = kJoinOrderCacheEntries,
                 uint64_t byte_budget = kJoinOrderCacheBytes)
      : cache_(max_entries, byte_budget) {}

  // The cached order of `pattern_count` patterns, or null (a miss, or an order of another
  // length, which is then planned again).
  JoinOrder lookup(const JoinOrderCacheKey& key, size_t pattern_count);

  // Stores `order`, replacing an older entry of the same key.
  void store(const JoinOrderCacheKey& key, JoinOrder order);

  RecencyCacheCounters counters() const;
  size_t size() const;

 private:
  mutable std::mutex lock_;
  RecencyCache<JoinOrderCacheKey, JoinOrder> cache_;
};

}  // namespace korvan::sparql_eval

#endif  // KORVAN_SPARQL_EVAL_PLAN_JOIN_ORDER_CACHE_H_
