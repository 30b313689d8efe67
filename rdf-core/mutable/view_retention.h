// The memory a read view of a store may keep alive, and the counters of what views and
// snapshots have materialised.
//
// `ViewRetentionLimits` are the five ceilings every view build is admitted under;
// `ViewRetentionCounts` are a build's figures; `view_retention_check` compares them in a fixed
// order and refuses the first count above its limit with the "view-retention-limit" diagnostic.
// `DeltaViewStats` holds six 64-bit counters that concurrent readers add to with saturating
// compare-and-swap loops, so additions are never lost and never wrap.
//
//   ViewRetentionCounts c;  c.terms = 17;
//   ViewRetentionLimits l;  l.terms = 16;
//   view_retention_check(l, c);   // "view retains 17 terms, limit is 16"
#ifndef KORVAN_RDF_CORE_MUTABLE_VIEW_RETENTION_H_
#define KORVAN_RDF_CORE_MUTABLE_VIEW_RETENTION_H_

#include <atomic>
#include <cstdint>
#include <expected>

#include "lex/diagnostic.h"

namespace korvan::rdf_core {

// a + b, or 2^64 - 1 when the sum overflows.
constexpr uint64_t saturating_add(uint64_t a, uint64_t b) {
  uint64_t sum;
  return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}
// a * b, or 2^64 - 1 when the product overflows.
constexpr uint64_t saturating_mul(uint64_t a, uint64_t b) {
  uint64_t product;
  return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

struct ViewRetentionLimits {
  uint64_t sources = 64;
  uint64_t terms = uint64_t{1} << 24;
  uint64_t rows = uint64_t{1} << 26;
  uint64_t payload_bytes = uint64_t{1} << 30;
  uint64_t auxiliary_bytes = uint64_t{1} << 29;
};

// The limits every reader of a store uses.
inline constexpr ViewRetentionLimits kDefaultViewRetentionLimits{};

struct ViewRetentionCounts {
  // Six words the composite view builder fills; a delta view leaves them 0.
  uint64_t leading[6] = {};
  uint64_t sources = 0;
  uint64_t terms = 0;
  uint64_t rows = 0;
  uint64_t payload_bytes = 0;
  uint64_t auxiliary_bytes = 0;
};

// The retention record of the view builders (delta views and composite views).
using ViewRetention = ViewRetentionCounts;

class RdfDataset;

// The rows a view counts for a frozen dataset: its quads, reifier rows and annotation rows.
uint64_t view_dataset_rows(const RdfDataset& dataset);

// The bytes a store's view counts for a frozen dataset's tables and arena: 28 per term, 12 per
// reifier row, 16 per quad and annotation row, the term arena, and 4 per named graph.
uint64_t view_dataset_payload_bytes(const RdfDataset& dataset);

// Nothing when every count is at most its limit; else the first count above its limit, in the
// order sources, terms, rows, payload bytes, auxiliary bytes, as the error diagnostic
// "view-retention-limit": "view retains {count} {name}, limit is {limit}".
[[nodiscard]] std::expected<void, lex::RdfDiagnostic> view_retention_check(
    const ViewRetentionLimits& limits, const ViewRetentionCounts& counts);

// Six cumulative counters, each added to atomically with saturation at 2^64 - 1.
class DeltaViewStats {
 public:
  enum Counter { kTerms = 0, kRows, kArenaBytes, kAuxiliaryBytes, kViews, kSnapshots, kCount };

  DeltaViewStats() = default;
  DeltaViewStats(const DeltaViewStats& other) { copy_from(other); }
  DeltaViewStats& operator=(const DeltaViewStats& other) {
    copy_from(other);
    return *this;
  }

  void add(Counter counter, uint64_t amount) {
    std::atomic<uint64_t>& c = counters_[counter];
    uint64_t seen = c.load(std::memory_order_relaxed);
    while (
        !c.compare_exchange_weak(seen, saturating_add(seen, amount), std::memory_order_relaxed)) {
    }
  }
  uint64_t get(Counter counter) const { return counters_[counter].load(std::memory_order_relaxed); }

  uint64_t terms() const { return get(kTerms); }
  uint64_t rows() const { return get(kRows); }
  uint64_t arena_bytes() const { return get(kArenaBytes); }
  uint64_t auxiliary_bytes() const { return get(kAuxiliaryBytes); }
  uint64_t views() const { return get(kViews); }
  uint64_t snapshots() const { return get(kSnapshots); }

 private:
  void copy_from(const DeltaViewStats& other) {
    for (int i = 0; i < kCount; ++i) counters_[i].store(other.get(static_cast<Counter>(i)));
  }
  std::atomic<uint64_t> counters_[kCount] = {};
};

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_MUTABLE_VIEW_RETENTION_H_
