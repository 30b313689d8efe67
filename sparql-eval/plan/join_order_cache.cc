#include "sparql-eval/plan/join_order_cache.h"

namespace korvan::sparql_eval {

uint64_t join_order_dataset_fingerprint(uint64_t quad_count, uint64_t term_count) {
  hash::FixedHasher h;
  h.write_int(quad_count);
  h.write_int(term_count);
  return h.finish();
}

JoinOrder JoinOrderCache::lookup(const JoinOrderCacheKey& key, size_t pattern_count) {
  std::lock_guard<std::mutex> guard(lock_);
  const JoinOrder* found = cache_.find(key);
  if (found == nullptr || *found == nullptr || (*found)->size() != pattern_count) return nullptr;
  return *found;
}

void JoinOrderCache::store(const JoinOrderCacheKey& key, JoinOrder order) {
  if (order == nullptr) return;
  const uint64_t size = 8 * static_cast<uint64_t>(order->size()) + 48;
  std::lock_guard<std::mutex> guard(lock_);
  (void)cache_.insert(key, std::move(order), size);
}

RecencyCacheCounters JoinOrderCache::counters() const {
  std::lock_guard<std::mutex> guard(lock_);
  return cache_.counters();
}

size_t JoinOrderCache::size() const {
  std::lock_guard<std::mutex> guard(lock_);
  return cache_.size();
}

}  // namespace korvan::sparql_eval
