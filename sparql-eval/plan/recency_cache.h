// A bounded cache that keeps the most recently used entries, within a number of entries and a
// byte budget, and evicts strictly from least to most recently used.
//
// Every entry carries a unique recency stamp from a clock; a hit restamps the entry (unless it
// is already the most recent), an insertion evicts least recently used entries until both
// bounds hold with room for the new entry. An entry that could never fit (size beyond the
// budget, or a cache of zero entries) is rejected and nothing is evicted for it. Counters
// saturate. The cache is single-threaded; callers that share one wrap it in a lock.
//
//   RecencyCache<uint64_t, std::string> cache(/*max_entries=*/4096, /*byte_budget=*/64 << 20);
//   cache.insert(7, "seven", /*size=*/5);
//   if (const std::string* hit = cache.find(7)) use(*hit);
//
// `Hooks::admitted(value)` runs when an entry is stored and `Hooks::left(value)` when it leaves
// by eviction or replacement (the plan cache marks and unmarks its plans' memory with them).
#ifndef KORVAN_SPARQL_EVAL_PLAN_RECENCY_CACHE_H_
#define KORVAN_SPARQL_EVAL_PLAN_RECENCY_CACHE_H_

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <utility>

#include "base/internal_failure.h"
#include "hash/flat_hash_map.h"

namespace korvan::sparql_eval {

struct NoRecencyHooks {
  template <class V>
  static void admitted(V&) {}
  template <class V>
  static void left(V&) {}
};

struct RecencyCacheCounters {
  uint64_t hits = 0;
  uint64_t misses = 0;
  uint64_t evictions = 0;
  uint64_t rejections = 0;
};

template <class K, class V, class Hooks = NoRecencyHooks>
class RecencyCache {
 public:
  RecencyCache(uint64_t max_entries, uint64_t byte_budget)
      : max_entries_(max_entries), byte_budget_(byte_budget) {}

  // The value under `key`, restamped as the most recently used, or null (a miss). Counts a hit
  // or a miss.
  V* find(const K& key) {
    auto found = entries_.find(key);
    if (found == entries_.end()) {
      bump(counters_.misses);
      return nullptr;
    }
    bump(counters_.hits);
    if (!recency_.empty() && found->second.stamp == recency_.rbegin()->first) {
      return &found->second.value;
    }
    const uint64_t stamp = draw_stamp();
    found = entries_.find(key);  // renumbering keeps the entries where they are
    if (found == entries_.end()) base::throw_internal_failure("checked cache entry");
    recency_.erase(found->second.stamp);
    found->second.stamp = stamp;
    recency_.emplace(stamp, key);
    return &found->second.value;
  }

  // Stores `value` under `key`, charged `size` bytes; false when it was rejected.
  bool insert(const K& key, V value, uint64_t size) {
    if (max_entries_ == 0 || size == std::numeric_limits<uint64_t>::max() || size > byte_budget_) {
      bump(counters_.rejections);
      return false;
    }
    if (auto old = entries_.find(key); old != entries_.end()) {
      Hooks::left(old->second.value);
      recency_.erase(old->second.stamp);
      bytes_used_ -= old->second.size;
      entries_.erase(old);
    }
    while (entries_.size() >= max_entries_ || bytes_used_ > byte_budget_ - size) {
      if (recency_.empty()) base::throw_internal_failure("nonempty cache to evict");
      auto oldest = recency_.begin();
      auto victim = entries_.find(oldest->second);
      if (victim == entries_.end()) base::throw_internal_failure("recency entry exists");
      Hooks::left(victim->second.value);
      bytes_used_ -= victim->second.size;
      entries_.erase(victim);
      recency_.erase(oldest);
      bump(counters_.evictions);
    }
    const uint64_t stamp = draw_stamp();
    recency_.emplace(stamp, key);
    auto [slot, inserted] = entries_.try_emplace(key, Entry{std::move(value), size, stamp});
    (void)inserted;
    Hooks::admitted(slot->second.value);
    bytes_used_ += size;
    return true;
  }

  size_t size() const { return entries_.size(); }
  uint64_t bytes_used() const { return bytes_used_; }
  const RecencyCacheCounters& counters() const { return counters_; }

  // The stamp of `key`'s entry (for tests of the recency order).
  std::optional<uint64_t> stamp_of(const K& key) const {
    auto found = entries_.find(key);
    if (found == entries_.end()) return std::nullopt;
    return found->second.stamp;
  }

  // Sets the recency clock (for tests of its renumbering).
  void set_clock_for_test(uint64_t clock) { clock_ = clock; }

 private:
  struct Entry {
    V value;
    uint64_t size = 0;
    uint64_t stamp = 0;
  };

  static void bump(uint64_t& counter) {
    if (counter != std::numeric_limits<uint64_t>::max()) ++counter;
  }

  // The next stamp. The clock's largest value is never handed out: the entries are renumbered
  // 0..n-1 in their recency order first.
  uint64_t draw_stamp() {
    if (clock_ == std::numeric_limits<uint64_t>::max()) {
      std::map<uint64_t, K> renumbered;
      uint64_t next = 0;
      for (auto& [stamp, key] : recency_) {
        auto entry = entries_.find(key);
        if (entry == entries_.end()) base::throw_internal_failure("recency entry exists");
        entry->second.stamp = next;
        renumbered.emplace(next, std::move(key));
        ++next;
      }
      recency_ = std::move(renumbered);
      clock_ = next;
    }
    return clock_++;
  }

  uint64_t max_entries_;
  uint64_t byte_budget_;
  hash::FlatHashMap<K, Entry> entries_;
  std::map<uint64_t, K> recency_;
  uint64_t bytes_used_ = 0;
  uint64_t clock_ = 0;
  RecencyCacheCounters counters_;
};

}  // namespace korvan::sparql_eval

#endif  // KORVAN_SPARQL_EVAL_PLAN_RECENCY_CACHE_H_
