#include "rdf-core/mutable/internal/quad_position_index.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <bit>
#include <string>

#include "base/internal_failure.h"
#include "base/worker_pool.h"

namespace korvan::rdf_core::internal {

size_t QuadPositionIndex::insert_batch(std::span<const QuadRow> rows, std::span<const QuadRow> keys,
                                       std::span<const uint64_t> hashes, std::span<uint8_t> want) {
  const size_t n = keys.size();
  if (n == 0) return 0;
  if ((size_ + erased_ + n) * 8 > slots_.size() * 7 || rows.size() + n >= kAbsent) {
    base::throw_internal_failure("broken invariant: a batch of positions was placed unreserved");
  }
  // While the batch is placed, a slot of an added key holds `first` plus the key's batch
  // number, which no position before the batch reaches; the numbers become positions at the
  // end, once it is known how many added keys precede each one.
  const uint32_t first = static_cast<uint32_t>(rows.size());
  auto same = [&](uint32_t slot_value, const QuadRow& key) {
    return slot_value >= first ? keys[slot_value - first] == key : rows[slot_value] == key;
  };
  const size_t capacity = slots_.size();
  const size_t mask = capacity - 1;
  // The slot array is cut into stretches (a power of two of them, of at least 16384 slots);
  // each key is placed by the worker of the stretch of its home slot, the keys of a stretch in
  // batch order. A probe that would leave its stretch is put off to a pass in batch order
  // over the whole table afterwards: the key is then neither in the index nor among the
  // stretch's added keys up to its stretch's end, and every later equal key is put off too.
  const unsigned capacity_bits = static_cast<unsigned>(std::countr_zero(capacity));
  unsigned stretch_bits = capacity_bits > 14 ? std::min(8u, capacity_bits - 14) : 0;
  if (n < 8192) stretch_bits = 0;
  const size_t stretches = size_t{1} << stretch_bits;
  const unsigned shift = capacity_bits - stretch_bits;

  std::vector<uint32_t> slot_of(n);
  std::vector<uint32_t> rank(n);
  std::vector<uint32_t> start(stretches + 1, 0);
  std::vector<uint32_t> by_stretch(n);
  for (size_t i = 0; i < n; ++i) {
    if (want[i]) ++start[((hashes[i] & mask) >> shift) + 1];
  }
  for (size_t k = 0; k < stretches; ++k) start[k + 1] += start[k];
  {
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (size_t i = 0; i < n; ++i) {
      if (want[i]) by_stretch[fill[(hashes[i] & mask) >> shift]++] = static_cast<uint32_t>(i);
    }
  }
  constexpr uint8_t kPutOff = 2;
  std::vector<size_t> reused(stretches, 0);
  auto place_stretch = [&](size_t k) {
    const size_t hi = (k + 1) << shift;
    size_t reused_here = 0;
    const uint32_t begin = start[k], end = start[k + 1];
    constexpr uint32_t kAhead = 16;
    for (uint32_t j = begin; j < std::min(end, begin + kAhead); ++j)
      prefetch(hashes[by_stretch[j]]);
    for (uint32_t j = begin; j < end; ++j) {
      if (j + kAhead < end) prefetch(hashes[by_stretch[j + kAhead]]);
      const uint32_t i = by_stretch[j];
      const QuadRow& key = keys[i];
      const uint8_t tag = tag_of(hashes[i]);
      size_t free = kNoSlot;
      size_t s = hashes[i] & mask;
      for (; s < hi; ++s) {
        const uint8_t c = control_[s];
        if (c == kEmpty) break;
        if (c == tag && same(slots_[s], key)) break;
        if (c == kErased && free == kNoSlot) free = s;
      }
      if (s == hi) {
        want[i] = kPutOff;
        continue;
      }
      if (control_[s] != kEmpty) {
        want[i] = 0;
        continue;
      }
      if (free == kNoSlot) {
        free = s;
      } else {
        ++reused_here;
      }
      control_[free] = tag;
      slots_[free] = first + static_cast<uint32_t>(i);
      slot_of[i] = static_cast<uint32_t>(free);
    }
    reused[k] = reused_here;
  };
  if (stretches == 1) {
    place_stretch(0);
  } else {
    tbb::parallel_for(size_t{0}, stretches, place_stretch);
  }
  size_t reused_total = 0;
  for (size_t r : reused) reused_total += r;
  // The keys put off, in batch order, over the whole table.
  for (size_t i = 0; i < n; ++i) {
    if (want[i] != kPutOff) continue;
    const QuadRow& key = keys[i];
    const uint8_t tag = tag_of(hashes[i]);
    size_t free = kNoSlot;
    size_t s = hashes[i] & mask;
    bool held = false;
    for (;; s = (s + 1) & mask) {
      const uint8_t c = control_[s];
      if (c == kEmpty) break;
      if (c == tag && same(slots_[s], key)) {
        held = true;
        break;
      }
      if (c == kErased && free == kNoSlot) free = s;
    }
    if (held) {
      want[i] = 0;
      continue;
    }
    if (free == kNoSlot) {
      free = s;
    } else {
      ++reused_total;
    }
    want[i] = 1;
    control_[free] = tag;
    slots_[free] = first + static_cast<uint32_t>(i);
    slot_of[i] = static_cast<uint32_t>(free);
  }
  // Batch numbers become positions: ranks in batch order, then written back by stretch.
  size_t added = 0;
  for (size_t i = 0; i < n; ++i) {
    if (want[i]) rank[i] = first + static_cast<uint32_t>(added++);
  }
  auto renumber = [&](size_t k) {
    for (uint32_t j = start[k]; j < start[k + 1]; ++j) {
      const uint32_t i = by_stretch[j];
      if (want[i]) slots_[slot_of[i]] = rank[i];
    }
  };
  if (stretches == 1) {
    renumber(0);
  } else {
    tbb::parallel_for(size_t{0}, stretches, renumber);
  }
  erased_ -= reused_total;
  size_ += added;
  return added;
}

void QuadPositionIndex::reserve_live(std::span<const QuadRow> rows, size_t more) {
  auto removed = [](const QuadRow& r) { return r.s == 0; };
  constexpr size_t kParallelRows = size_t{1} << 16;
  if (rows.size() < kParallelRows || rows.size() >= kAbsent || !base::several_threads()) {
    reserve(rows, more, removed);
    return;
  }
  if ((size_ + erased_ + more) * 8 <= slots_.size() * 7) return;
  // The rows are cut into chunks of kChunk; each chunk counts its rows per stretch of slots,
  // the counts give every (stretch, chunk) pair its place in one array of positions grouped by
  // stretch (in row order within a stretch), and each stretch is then placed by one worker.
  // A probe that would leave its stretch is put off to a pass over the whole table afterwards.
  const size_t live = size_;
  std::vector<uint8_t> control;
  std::vector<uint32_t> slots;
  {
    size_t capacity = 16;
    while (capacity / 8 * 7 < live + more + 1) capacity *= 2;
    control.assign(capacity, kEmpty);
    slots.assign(capacity, 0);
  }
  const size_t capacity = control.size();
  const size_t mask = capacity - 1;
  const unsigned capacity_bits = static_cast<unsigned>(std::countr_zero(capacity));
  const unsigned stretch_bits = capacity_bits > 14 ? std::min(8u, capacity_bits - 14) : 0;
  const size_t stretches = size_t{1} << stretch_bits;
  const unsigned shift = capacity_bits - stretch_bits;
  const uint64_t local_mask = (uint64_t{1} << shift) - 1;
  if (shift > 25) base::throw_internal_failure("broken invariant: a stretch of slots too large");
  constexpr size_t kChunk = size_t{1} << 16;
  const size_t chunks = (rows.size() + kChunk - 1) / kChunk;
  std::vector<uint32_t> counts(chunks * stretches, 0);
  // An entry: the position, then its home slot within its stretch and the seven hash bits of
  // its control byte (a stretch has at most 2^25 slots), so that placing a stretch reads only
  // its own entries in order, not the rows again.
  std::vector<uint64_t> by_stretch(live);
  std::vector<uint32_t> start(stretches + 1, 0);
  std::vector<std::vector<uint32_t>> put_off(stretches);
  tbb::parallel_for(size_t{0}, chunks, [&](size_t c) {
    uint32_t* count = &counts[c * stretches];
    for (size_t p = c * kChunk; p < std::min(rows.size(), (c + 1) * kChunk); ++p) {
      if (!removed(rows[p])) ++count[(quad_row_hash(rows[p]) & mask) >> shift];
    }
  });
  // Offsets: stretch-major, chunk-minor, so each stretch's positions stay in row order.
  uint64_t total = 0;
  for (size_t k = 0; k < stretches; ++k) {
    start[k] = static_cast<uint32_t>(total);
    for (size_t c = 0; c < chunks; ++c) {
      const uint32_t n = counts[c * stretches + k];
      counts[c * stretches + k] = static_cast<uint32_t>(total);
      total += n;
    }
  }
  start[stretches] = static_cast<uint32_t>(total);
  if (total != live) {
    base::throw_internal_failure("broken invariant: the position index counts " +
                                 std::to_string(live) + " rows but " + std::to_string(total) +
                                 " are live");
  }
  tbb::parallel_for(size_t{0}, chunks, [&](size_t c) {
    uint32_t* next = &counts[c * stretches];
    for (size_t p = c * kChunk; p < std::min(rows.size(), (c + 1) * kChunk); ++p) {
      if (!removed(rows[p])) {
        const uint64_t h = quad_row_hash(rows[p]);
        by_stretch[next[(h & mask) >> shift]++] =
            (uint64_t{p} << 32) | ((h & local_mask) << 7) | (h >> 57);
      }
    }
  });
  // Nothing allocates from here on but the put-off lists, which are rare and small; the new
  // arrays replace the old ones only once every position is placed.
  tbb::parallel_for(size_t{0}, stretches, [&](size_t k) {
    const size_t lo = k << shift, hi = (k + 1) << shift;
    for (uint32_t j = start[k]; j < start[k + 1]; ++j) {
      const uint64_t entry = by_stretch[j];
      size_t s = lo + ((entry & 0xffffffff) >> 7);
      while (s < hi && control[s] != kEmpty) ++s;
      if (s == hi) {
        put_off[k].push_back(static_cast<uint32_t>(entry >> 32));
        continue;
      }
      control[s] = static_cast<uint8_t>(0x80 | (entry & 0x7f));
      slots[s] = static_cast<uint32_t>(entry >> 32);
    }
  });
  for (const std::vector<uint32_t>& list : put_off) {
    for (const uint32_t p : list) {
      const uint64_t h = quad_row_hash(rows[p]);
      size_t s = h & mask;
      while (control[s] != kEmpty) s = (s + 1) & mask;
      control[s] = tag_of(h);
      slots[s] = p;
    }
  }
  control_.swap(control);
  slots_.swap(slots);
  erased_ = 0;
  size_ = live;
}

}  // namespace korvan::rdf_core::internal
