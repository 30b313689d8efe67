#include "rdf-core/dataset/quad_index.h"

#include <oneapi/tbb/collaborative_call_once.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_sort.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <limits>

#include "base/internal_failure.h"

namespace korvan::rdf_core {
namespace {

// Below this many quads a permutation is sorted on the calling thread: handing the work to the
// pool costs more than it saves.
constexpr size_t kParallelSortThreshold = size_t{1} << 16;

// Grain of the parallel passes that fill and unpack the sort keys.
constexpr size_t kParallelGrain = size_t{1} << 14;

// The sort key of one position: the row's first three axes under the order, then the position
// itself. Two rows equal on three axes differ only on the fourth, and among them SPOG position
// order is exactly the order of that fourth axis; so sorting these keys sorts the positions by
// the order's full key, and every key is distinct.
unsigned __int128 sort_key(QuadOrder order, const QuadRow& row, uint32_t position) {
  return (quad_order_key(order, row) & ~static_cast<unsigned __int128>(0xffffffffu)) | position;
}

}  // namespace

LargeArray<uint32_t> quad_index_build(std::span<const QuadRow> quads, QuadOrder order) {
  if (order == QuadOrder::SPOG) {
    base::throw_internal_failure(
        "internal error: entered unreachable code: SPOG is the identity table, never "
        "materialized");
  }
  if (quads.size() > std::numeric_limits<uint32_t>::max()) {
    base::throw_internal_failure("dataset quad count exceeds u32::MAX");
  }
  const size_t n = quads.size();
  LargeArray<uint32_t> permutation(n);
  if (n < kParallelSortThreshold) {
    LargeArray<unsigned __int128> keys(n);
    for (size_t i = 0; i < n; ++i) keys[i] = sort_key(order, quads[i], static_cast<uint32_t>(i));
    std::sort(keys.begin(), keys.end());
    for (size_t i = 0; i < n; ++i) permutation[i] = static_cast<uint32_t>(keys[i]);
    return permutation;
  }
  // The build may run on a pool worker that waits here for the sort; isolation keeps that worker
  // from picking up an unrelated outer task, which could ask for this same permutation again
  // while its once-guard is held.
  tbb::this_task_arena::isolate([&] {
    LargeArray<unsigned __int128> keys(n);
    tbb::parallel_for(tbb::blocked_range<size_t>(0, n, kParallelGrain), [&](const auto& r) {
      for (size_t i = r.begin(); i < r.end(); ++i) {
        keys[i] = sort_key(order, quads[i], static_cast<uint32_t>(i));
      }
    });
    tbb::parallel_sort(keys.begin(), keys.end());
    tbb::parallel_for(tbb::blocked_range<size_t>(0, n, kParallelGrain), [&](const auto& r) {
      for (size_t i = r.begin(); i < r.end(); ++i) permutation[i] = static_cast<uint32_t>(keys[i]);
    });
  });
  return permutation;
}

// One permutation and its once-guard. `built` lets readers skip the guard once the
// permutation is published.
struct QuadIndexes::Slot {
  tbb::collaborative_once_flag once;
  LargeArray<uint32_t> permutation;
  std::atomic<bool> built{false};
};

QuadIndexes::QuadIndexes() : slots_(new Slot[kQuadOrderCount - 1]) {}

QuadIndexes::~QuadIndexes() = default;

std::span<const uint32_t> QuadIndexes::get(std::span<const QuadRow> quads, QuadOrder order) const {
  if (order == QuadOrder::SPOG) {
    base::throw_internal_failure(
        "internal error: entered unreachable code: SPOG is the identity table, never "
        "materialized");
  }
  Slot& slot = slots_[static_cast<uint8_t>(order) - 1];
  if (!slot.built.load(std::memory_order_acquire)) {
    // Concurrent first users wait here and lend their threads to the build's parallel sort.
    // Should the build fail (memory exhaustion), the guard stays open for a later caller.
    tbb::collaborative_call_once(slot.once, [&] {
      slot.permutation = quad_index_build(quads, order);
      slot.built.store(true, std::memory_order_release);
    });
  }
  return slot.permutation;
}

bool QuadIndexes::is_built(QuadOrder order) const {
  if (order == QuadOrder::SPOG) return false;
  return slots_[static_cast<uint8_t>(order) - 1].built.load(std::memory_order_acquire);
}

}  // namespace korvan::rdf_core
