// The rows of a checked batch whose terms are interned: placed one after another, or for a big
// batch with their keys written and hashed on the pool and placed in the index at once.
#include <algorithm>
#include <memory>

#include "base/internal_failure.h"
#include "rdf-core/mutable/internal/batch_steps.h"
#include "rdf-core/mutable/mutable_dataset.h"

namespace korvan::rdf_core {

using internal::for_stretches;
using internal::kParallelRows;
using internal::several_threads;

uint64_t MutableDatasetState::add_batch_rows(std::span<const QuadRow> rows, const uint32_t* ids) {
  ensure_row_index();
  const size_t n = rows.size();
  if (n < kParallelRows || inserted_.size() + n >= internal::QuadPositionIndex::kAbsent ||
      !several_threads()) {
    return add_rows_in_turn(rows, ids);
  }
  // A big batch. Room for every row first, so that nothing after it allocates and a failure
  // leaves the state as it was. The rows' keys are written where the rows the batch adds will
  // lie, with their hashes and whether the base may hold them (all their terms base terms), on
  // the pool; then the base rows in batch order (a suppressed one becomes effective again, one
  // the base holds adds nothing); then the rest placed in the index at once. The rows added go
  // to the end of the insertion order in batch order, as one by one, the keys of the others
  // squeezed out.
  const auto hashes = std::make_unique_for_overwrite<uint64_t[]>(n);
  // Per row: 1 to place in the index; 2 and 3 for a row of base terms the base holds or lacks;
  // 0 once the row is settled without the index.
  const auto want = std::make_unique_for_overwrite<uint8_t[]>(n);
  const size_t first = inserted_.size();
  if (const size_t needed = first + n; needed > inserted_.capacity()) {
    inserted_.reserve(std::max(needed, inserted_.capacity() + inserted_.capacity() / 4));
  }
  inserted_index_.reserve_live(inserted_, n);
  QuadRow* const keys = inserted_.append_uninitialized(n);
  const uint32_t b = base_terms_;
  for_stretches(n, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      const QuadRow& r = rows[i];
      const QuadRow key{ids[r.s], ids[r.p], ids[r.o], ids[r.g]};
      keys[i] = key;
      hashes[i] = internal::quad_row_hash(key);
      const bool base_terms = key.s <= b && key.p <= b && key.o <= b && key.g <= b;
      want[i] = !base_terms ? 1 : base_multiplicity_packed(key) != 0 ? 2 : 3;
    }
  });
  uint64_t added = 0;
  for (size_t i = 0; i < n; ++i) {
    if (want[i] == 1) continue;
    if (!suppressed_.empty() && suppressed_.erase(keys[i]) != 0) {
      ++added;
      want[i] = 0;
    } else {
      want[i] = want[i] == 2 ? 0 : 1;
    }
  }
  size_t fresh = 0;
  try {
    fresh = inserted_index_.insert_batch({inserted_.data(), first}, {keys, n}, {hashes.get(), n},
                                         {want.get(), n});
  } catch (...) {
    inserted_.truncate(first);
    throw;
  }
  // The keys placed keep their places; the others are squeezed out, in order.
  size_t kept = 0;
  while (kept < n && want[kept]) ++kept;
  for (size_t i = kept; i < n; ++i) {
    if (want[i]) keys[kept++] = keys[i];
  }
  if (kept != fresh) {
    base::throw_internal_failure("broken invariant: the index places the keys the batch adds");
  }
  inserted_.truncate(first + kept);
  inserted_live_ += fresh;
  next_sequence_ += fresh;
  return added + fresh;
}

uint64_t MutableDatasetState::add_rows_in_turn(std::span<const QuadRow> rows, const uint32_t* ids) {
  if (const size_t needed = inserted_.size() + rows.size(); needed > inserted_.capacity()) {
    inserted_.reserve(std::max(needed, inserted_.capacity() + inserted_.capacity() / 4));
  }
  // The index grows at most once for the whole batch, and rows are probed a window behind the
  // hashing of later rows, whose index memory is prefetched meanwhile.
  // Removed rows (subject 0) are exactly the ones the index leaves out.
  inserted_index_.reserve(inserted_, rows.size(), [](const QuadRow& r) { return r.s == 0; });
  constexpr size_t kAhead = 32;
  QuadRow keys[kAhead];
  uint64_t hashes[kAhead];
  auto stage = [&](size_t i) {
    const QuadRow& r = rows[i];
    QuadRow& key = keys[i % kAhead];
    key = QuadRow{ids[r.s], ids[r.p], ids[r.o], ids[r.g]};
    hashes[i % kAhead] = internal::quad_row_hash(key);
    inserted_index_.prefetch(hashes[i % kAhead]);
  };
  const size_t n = rows.size();
  for (size_t i = 0; i < std::min(n, kAhead); ++i) stage(i);
  uint64_t added = 0;
  for (size_t i = 0; i < n; ++i) {
    const QuadRow key = keys[i % kAhead];
    const uint64_t h = hashes[i % kAhead];
    if (i + kAhead < n) stage(i + kAhead);
    added += add_row_hashed(key, h) ? 1 : 0;
  }
  return added;
}

}  // namespace korvan::rdf_core
