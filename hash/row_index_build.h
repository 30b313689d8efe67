// The passes of `RowIndex` (hash/row_index.h) that run on several threads: re-placing a large
// index, and placing a batch of keys at once. Only the files that call them include this header.
//
// Both cut the groups into stretches, a power of two of them of at least 1024 groups, and give
// each stretch to one worker, which places the keys whose home group lies in it in their order.
// A probe that would run past the end of its stretch is put off to one pass in order over the
// whole index afterwards. Which stretch a key falls in, and the order within a stretch, depend
// only on the keys, so the result never depends on the number of threads.
#ifndef KORVAN_HASH_ROW_INDEX_BUILD_H_
#define KORVAN_HASH_ROW_INDEX_BUILD_H_

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "base/for_each_block.h"
#include "base/internal_failure.h"
#include "base/narrow.h"
#include "base/worker_pool.h"
#include "hash/row_index.h"

namespace korvan::hash {

namespace internal {

// Stretches of at least 1024 groups, at most 256 of them.
inline unsigned row_index_stretch_bits(size_t groups) {
  const unsigned group_bits = static_cast<unsigned>(std::countr_zero(groups));
  return group_bits > 10 ? std::min(8u, group_bits - 10) : 0;
}

}  // namespace internal

template <class HashOf, class Live>
void RowIndex::rebuild(size_t groups, size_t count, HashOf&& hash_of, Live&& live) {
  constexpr size_t kParallelRows = size_t{1} << 16;
  const unsigned group_bits = static_cast<unsigned>(std::countr_zero(groups));
  // A key of 32 bits (home group and tag, ~0 for a row left out) names at most 2^24 groups.
  if (count < kParallelRows || group_bits <= 10 || group_bits > 24 || count >= kAbsent ||
      !base::several_threads()) {
    rebuild_in_order(groups, count, hash_of, live);
    return;
  }
  RowIndex fresh;
  fresh.allocate(groups);
  Group* const g = fresh.groups_.data();
  tbb::parallel_for(tbb::blocked_range<size_t>(0, groups, 4096), [&](const auto& r) {
    for (size_t i = r.begin(); i != r.end(); ++i) clear_group(g[i]);
  });
  fresh.place_by_stretches(count, hash_of, live);
  *this = std::move(fresh);
}

template <class HashOf, class Live>
void RowIndex::place_by_stretches(size_t count, HashOf&& hash_of, Live&& live) {
  // The rows are cut into blocks. Each live row's key (its home group, then the seven hash bits
  // of its tag) is computed once, reading the rows in order; counting the keys per block and
  // stretch gives every row its place in one list grouped by stretch, in row order within a
  // stretch, so that placing a stretch reads only that list, the keys and the stretch's own
  // groups. The put-off rows are placed in row order at the end. Eight bytes a row are kept
  // meanwhile.
  const size_t groups = groups_.size();
  const size_t m = groups - 1;
  const unsigned group_bits = static_cast<unsigned>(std::countr_zero(groups));
  const unsigned stretch_bits = internal::row_index_stretch_bits(groups);
  const size_t stretches = size_t{1} << stretch_bits;
  const unsigned shift = group_bits - stretch_bits;
  constexpr size_t kBlock = size_t{1} << 16;
  constexpr size_t kAhead = 16;
  constexpr uint32_t kDead = ~uint32_t{0};  // the key of a row left out (no home reaches it)
  const size_t blocks = (count + kBlock - 1) / kBlock;
  auto for_each_block = [&](auto&& fn) { base::for_each_block(count, kBlock, fn); };

  std::vector<uint32_t> keys(count);
  for_each_block([&](size_t begin, size_t end, size_t) {
    for (uint32_t p = base::to_u32_or_fail(begin, kPositionsFit); p < end; ++p) {
      if (!live(p)) {
        keys[p] = kDead;
        continue;
      }
      const uint64_t h = hash_of(p);
      keys[p] = static_cast<uint32_t>(((h & m) << 7) | (h >> 57));
    }
  });
  auto home = [&](uint32_t p) { return static_cast<size_t>(keys[p] >> 7); };

  // Offsets: stretch-major, block-minor, so each stretch's rows stay in row order.
  std::vector<uint32_t> place(blocks * stretches, 0);
  for_each_block([&](size_t begin, size_t end, size_t block) {
    uint32_t* n = &place[block * stretches];
    for (uint32_t p = base::to_u32_or_fail(begin, kPositionsFit); p < end; ++p) {
      if (keys[p] != kDead) ++n[home(p) >> shift];
    }
  });
  std::vector<uint32_t> start(stretches + 1, 0);
  for (size_t k = 0; k < stretches; ++k) {
    uint32_t sum = start[k];
    for (size_t block = 0; block < blocks; ++block) {
      const uint32_t here = place[block * stretches + k];
      place[block * stretches + k] = sum;
      sum += here;
    }
    start[k + 1] = sum;
  }
  std::vector<uint32_t> by_stretch(start[stretches]);
  for_each_block([&](size_t begin, size_t end, size_t block) {
    uint32_t* next = &place[block * stretches];
    for (uint32_t p = base::to_u32_or_fail(begin, kPositionsFit); p < end; ++p) {
      if (keys[p] != kDead) by_stretch[next[home(p) >> shift]++] = p;
    }
  });
  std::vector<uint32_t>().swap(place);

  Group* const g = groups_.data();
  auto put = [&](uint32_t p, size_t group) {
    const uint32_t free = Probe::not_full(g[group].control);
    if (free == 0) return false;
    const unsigned lane = static_cast<unsigned>(std::countr_zero(free));
    g[group].control[lane] = static_cast<uint8_t>(internal::kFullControlBit | (keys[p] & 0x7f));
    g[group].positions[lane] = p;
    return true;
  };
  std::vector<std::vector<uint32_t>> put_off(stretches);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, stretches, 1), [&](const auto& range) {
    for (size_t k = range.begin(); k < range.end(); ++k) {
      const size_t end = (k + 1) << shift;
      const uint32_t b = start[k], e = start[k + 1];
      // A stretch's rows are far apart in the key array, so a key is fetched ahead too: its
      // row's group is fetched once the key is in, and the row is placed once both are.
      for (uint32_t j = b; j < std::min<size_t>(e, b + 2 * kAhead); ++j) {
        __builtin_prefetch(&keys[by_stretch[j]]);
      }
      for (uint32_t j = b; j < e; ++j) {
        if (j + 2 * kAhead < e) __builtin_prefetch(&keys[by_stretch[j + 2 * kAhead]]);
        if (j + kAhead < e) __builtin_prefetch(&g[home(by_stretch[j + kAhead])], 1);
        const uint32_t p = by_stretch[j];
        size_t group = home(p);
        while (group < end && !put(p, group)) ++group;
        if (group == end) put_off[k].push_back(p);
      }
    }
  });
  std::vector<uint32_t>().swap(by_stretch);
  std::vector<uint32_t> late;
  for (const std::vector<uint32_t>& rows_of_stretch : put_off) {
    late.insert(late.end(), rows_of_stretch.begin(), rows_of_stretch.end());
  }
  std::sort(late.begin(), late.end());
  for (const uint32_t p : late) {
    for (size_t group = home(p); !put(p, group); group = (group + 1) & m) {
    }
  }
  size_ = start[stretches];
}

template <class Same>
size_t RowIndex::insert_batch(uint32_t first, std::span<const uint64_t> hashes,
                              std::span<uint8_t> want, std::span<uint32_t> where, Same&& same) {
  const size_t n = hashes.size();
  if (n == 0) return 0;
  if (room() < n || uint64_t{first} + n >= kAbsent) {
    base::throw_internal_failure("broken invariant: a batch of positions was placed unreserved");
  }
  // While the batch is placed, a lane of an added key holds `first` plus the key's batch number,
  // which no indexed position reaches; the numbers become positions at the end, once it is known
  // how many added keys precede each one.
  const size_t groups = groups_.size();
  const size_t m = groups - 1;
  const unsigned group_bits = static_cast<unsigned>(std::countr_zero(groups));
  unsigned stretch_bits = internal::row_index_stretch_bits(groups);
  if (n < 4096) stretch_bits = 0;
  const size_t stretches = size_t{1} << stretch_bits;
  const unsigned shift = group_bits - stretch_bits;

  std::vector<uint32_t> start(stretches + 1, 0);
  std::vector<uint32_t> by_stretch(n);
  for (size_t i = 0; i < n; ++i) {
    if (want[i]) ++start[((hashes[i] & m) >> shift) + 1];
  }
  for (size_t k = 0; k < stretches; ++k) start[k + 1] += start[k];
  {
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (uint32_t i = 0; i < n; ++i) {
      if (want[i]) by_stretch[fill[(hashes[i] & m) >> shift]++] = i;
    }
  }
  // found[i]: what a wanted key found, an indexed position or first plus an earlier key's
  // batch number; kAbsent once key i is added at lane lane_of[i] (group * 16 + lane).
  std::vector<uint32_t> found(n, kAbsent);
  std::vector<uint64_t> lane_of(n);
  std::vector<uint32_t> rank(n);
  constexpr uint8_t kPutOff = 2;
  Group* const g = groups_.data();
  // Probes for key i from its home group up to group `end` (wrapping when `wrap`); false when
  // the probe reached `end` first.
  auto place = [&](uint32_t i, size_t end, bool wrap, size_t& reused) {
    const uint8_t tag = internal::control_tag(hashes[i]);
    bool have_free = false;
    internal::GroupLane free;
    for (size_t group = hashes[i] & m;; group = wrap ? (group + 1) & m : group + 1) {
      if (!wrap && group == end) return false;
      const uint8_t* c = g[group].control;
      for (uint32_t bits = Probe::match(c, tag); bits != 0; bits &= bits - 1) {
        const uint32_t value = g[group].positions[std::countr_zero(bits)];
        if (same(value, i)) {
          found[i] = value;
          return true;
        }
      }
      if (!have_free) {
        if (const uint32_t erased = Probe::match(c, internal::kErasedControl); erased != 0) {
          free = {group, static_cast<unsigned>(std::countr_zero(erased))};
          have_free = true;
        }
      }
      if (const uint32_t empty = Probe::match(c, internal::kEmptyControl); empty != 0) {
        if (have_free) {
          ++reused;
        } else {
          free = {group, static_cast<unsigned>(std::countr_zero(empty))};
        }
        g[free.group].control[free.lane] = tag;
        g[free.group].positions[free.lane] = first + i;
        lane_of[i] = free.group * 16 + free.lane;
        return true;
      }
    }
  };
  std::vector<size_t> reused(stretches, 0);
  auto place_stretch = [&](size_t k) {
    const size_t end = (k + 1) << shift;
    constexpr uint32_t kAhead = 16;
    const uint32_t b = start[k], e = start[k + 1];
    for (uint32_t j = b; j < std::min(e, b + kAhead); ++j) prefetch(hashes[by_stretch[j]]);
    size_t reused_here = 0;
    for (uint32_t j = b; j < e; ++j) {
      if (j + kAhead < e) prefetch(hashes[by_stretch[j + kAhead]]);
      const uint32_t i = by_stretch[j];
      if (!place(i, end, false, reused_here)) want[i] = kPutOff;
    }
    reused[k] = reused_here;
  };
  if (stretches == 1) {
    place_stretch(0);
  } else {
    tbb::parallel_for(size_t{0}, stretches, place_stretch);
  }
  size_t reused_total = 0;
  for (const size_t r : reused) reused_total += r;
  // The keys put off, in batch order, over the whole index.
  for (uint32_t i = 0; i < n; ++i) {
    if (want[i] != kPutOff) continue;
    want[i] = 1;
    place(i, 0, true, reused_total);
  }
  // Batch numbers become positions: ranks in batch order, then written back by stretch.
  uint32_t added = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!want[i]) continue;
    if (found[i] == kAbsent) {
      rank[i] = first + added++;
    } else {
      want[i] = 0;
    }
  }
  auto renumber = [&](size_t k) {
    for (uint32_t j = start[k]; j < start[k + 1]; ++j) {
      const uint32_t i = by_stretch[j];
      if (want[i]) g[lane_of[i] / 16].positions[lane_of[i] % 16] = rank[i];
    }
  };
  if (stretches == 1) {
    renumber(0);
  } else {
    tbb::parallel_for(size_t{0}, stretches, renumber);
  }
  if (!where.empty()) {
    for (size_t i = 0; i < n; ++i) {
      const uint32_t f = found[i];
      if (want[i]) {
        where[i] = rank[i];
      } else if (f != kAbsent) {
        where[i] = f >= first ? rank[f - first] : f;
      }
    }
  }
  erased_ -= reused_total;
  size_ += added;
  return added;
}

}  // namespace korvan::hash

#endif  // KORVAN_HASH_ROW_INDEX_BUILD_H_
