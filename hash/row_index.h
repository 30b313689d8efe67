// A hash index of positions into an array the caller owns.
//
// `RowIndex` stores 32-bit positions only, never keys or hashes: a key is a row of the caller's
// array (a term row, a quad, a statement key), and each call gives the hash of the key it is
// about and, where rows must be compared or re-placed, a callable that reads them. So a set of
// rows kept in the caller's order costs the rows plus about five and a half bytes per slot.
// Positions are placed by the probing rule of hash/internal/group_probe.h, twelve to a 64-byte
// group (twelve control bytes, four unused, twelve positions), so a probe reads one cache line
// per group; at most nine slots in ten are full or erased.
//
//   hash::RowIndex index;
//   auto same = [&](uint32_t p) { return rows[p] == key; };
//   if (index.find(h, same) == hash::RowIndex::kAbsent) {
//     index.reserve(1, hash_of_row);            // may re-place every position
//     rows.push_back(key);
//     index.insert(h, rows.size() - 1);
//   }
//
// Growth re-places positions from the caller's rows: `hash_of(p)` gives the hash of the row at
// position p and `live(p)` whether it is indexed, for every p below the count the caller gives.
// The big passes (re-placing a large index, placing a batch of keys) run on several threads; they
// are defined in hash/row_index_build.h, which only the files that call them include. What a
// probe answers never depends on the thread count.
//
// Callers hash with `placement_hasher()` (hash/fixed_hash.h) whenever rows come from outside, so
// that no one can make many rows share a home group.
#ifndef KORVAN_HASH_ROW_INDEX_H_
#define KORVAN_HASH_ROW_INDEX_H_

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "base/internal_failure.h"
#include "base/narrow.h"
#include "base/page_memory.h"
#include "hash/internal/group_probe.h"

namespace korvan::hash {

class RowIndex {
 public:
  static constexpr uint32_t kAbsent = 0xffffffffu;

  // One cache line: twelve control bytes (then four that are never read) and twelve positions.
  struct alignas(64) Group {
    static constexpr unsigned kLanes = 12;
    uint8_t control[16];
    uint32_t positions[kLanes];
  };
  static_assert(sizeof(Group) == 64);
  using Probe = internal::GroupProbe<Group::kLanes>;

  // The most positions `groups` groups hold: nine slots in ten.
  static constexpr size_t max_occupied(size_t groups) { return groups * Group::kLanes * 9 / 10; }
  // The fewest groups, a power of two at least `at_least`, that hold `n` positions.
  static size_t groups_for(size_t n, size_t at_least = 1) {
    size_t groups = std::max<size_t>(at_least, 1);
    while (max_occupied(groups) < n) groups *= 2;
    return groups;
  }

  // Indexed positions.
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t group_count() const { return groups_.size(); }
  size_t slot_count() const { return groups_.size() * Group::kLanes; }
  size_t memory_bytes() const { return groups_.capacity() * sizeof(Group); }
  // Positions that can be added before the index must grow.
  size_t room() const { return max_ - size_ - erased_; }

  // The position p indexed under `h` for which `same(p)` holds, or kAbsent.
  template <class Same>
  uint32_t find(uint64_t h, Same&& same) const {
    if (size_ == 0) return kAbsent;
    uint32_t found = kAbsent;
    internal::GroupLane unused;
    Probe::find(
        control_of(), mask(), h,
        [&](size_t g, unsigned lane) {
          const uint32_t p = groups_[g].positions[lane];
          if (!same(p)) return false;
          found = p;
          return true;
        },
        &unused);
    return found;
  }

  // A probe that remembers where an absent key goes: `found` is kAbsent and `at` the lane, or
  // `found` the position of the equal row. The index must have groups (`reserve` first).
  struct Slot {
    uint32_t found = kAbsent;
    internal::GroupLane at;
  };
  template <class Same>
  Slot probe(uint64_t h, Same&& same) const {
    Slot slot;
    Probe::find(
        control_of(), mask(), h,
        [&](size_t g, unsigned lane) {
          const uint32_t p = groups_[g].positions[lane];
          if (!same(p)) return false;
          slot.found = p;
          return true;
        },
        &slot.at);
    return slot;
  }
  // Adds `position` under `h` at the lane a probe with no change since found free (room() > 0).
  void place(const Slot& slot, uint64_t h, uint32_t position) {
    Group& group = groups_[slot.at.group];
    if (group.control[slot.at.lane] == internal::kErasedControl) --erased_;
    group.control[slot.at.lane] = internal::control_tag(h);
    group.positions[slot.at.lane] = position;
    ++size_;
  }

  // Adds `position`, whose row is not indexed yet, under `h` (room() > 0).
  void insert(uint64_t h, uint32_t position) {
    const internal::GroupLane at = Probe::free_lane(control_of(), mask(), h);
    place(Slot{kAbsent, at}, h, position);
  }

  // `find`, and when nothing is found, `insert` of `position`: the position of the equal row, or
  // kAbsent once `position` is added (room() > 0).
  template <class Same>
  uint32_t find_or_insert(uint64_t h, uint32_t position, Same&& same) {
    const Slot slot = probe(h, same);
    if (slot.found == kAbsent) place(slot, h, position);
    return slot.found;
  }

  // Removes `position`, indexed under `h`; false when it is not indexed.
  bool erase(uint64_t h, uint32_t position) {
    if (size_ == 0) return false;
    if (groups_.shared())
      base::throw_internal_failure("broken invariant: erasing from a shared index");
    const uint8_t tag = internal::control_tag(h);
    const size_t m = mask();
    for (size_t g = h & m;; g = (g + 1) & m) {
      Group& group = groups_[g];
      for (uint32_t bits = Probe::match(group.control, tag); bits != 0; bits &= bits - 1) {
        const unsigned lane = static_cast<unsigned>(std::countr_zero(bits));
        if (group.positions[lane] != position) continue;
        group.control[lane] = Probe::erased_control(group.control);
        if (group.control[lane] == internal::kErasedControl) ++erased_;
        --size_;
        return true;
      }
      if (Probe::has_empty(group.control)) return false;
    }
  }

  // Re-places the live positions below `count` into `groups` groups (a power of two holding
  // them), reading the rows in order. A failure (of `hash_of`, or to allocate) leaves the index
  // as it was.
  template <class HashOf, class Live>
  void rebuild_in_order(size_t groups, size_t count, HashOf&& hash_of, Live&& live) {
    RowIndex fresh;
    fresh.allocate(groups);
    for (size_t g = 0; g < groups; ++g) clear_group(fresh.groups_[g]);
    fresh.place_in_order(count, hash_of, live);
    *this = std::move(fresh);
  }

  // The same, on several threads for a large index; fresh groups are first written by the
  // threads that fill them. (hash/row_index_build.h)
  template <class HashOf, class Live>
  void rebuild(size_t groups, size_t count, HashOf&& hash_of, Live&& live);

  // Re-places the indexed positions themselves, read from the groups, into `groups` groups: for
  // a caller that cannot tell which of its rows are indexed. Rows are read in the order of the
  // groups, so at random. A failure leaves the index as it was.
  template <class HashOf>
  void regrow(size_t groups, HashOf&& hash_of) {
    RowIndex fresh;
    fresh.allocate(groups);
    for (size_t g = 0; g < groups; ++g) clear_group(fresh.groups_[g]);
    constexpr size_t kBatch = 16;
    uint64_t hashes[kBatch];
    uint32_t positions[kBatch];
    size_t n = 0;
    const size_t m = groups - 1;
    auto flush = [&] {
      for (size_t k = 0; k < n; ++k) fresh.insert(hashes[k], positions[k]);
      n = 0;
    };
    for (size_t g = 0; g < groups_.size(); ++g) {
      const Group& group = groups_[g];
      for (unsigned lane = 0; lane < Group::kLanes; ++lane) {
        if (!internal::control_full(group.control[lane])) continue;
        positions[n] = group.positions[lane];
        hashes[n] = hash_of(positions[n]);
        __builtin_prefetch(&fresh.groups_[hashes[n] & m], 1);
        if (++n == kBatch) flush();
      }
    }
    flush();
    *this = std::move(fresh);
  }

  // Makes room for `more` further positions when there is too little, re-placing the live
  // positions below `count` in order into the fewest groups, no fewer than now, that hold them
  // and the new ones.
  template <class HashOf, class Live>
  void reserve(size_t more, size_t count, HashOf&& hash_of, Live&& live) {
    if (!groups_.empty() && room() >= more) return;
    rebuild_in_order(groups_for(size_ + more, groups_.size()), count, hash_of, live);
  }

  // Places a batch of keys as `probe` and `place` of each wanted key in batch order would, on
  // several threads for a big batch. Key i has hash hashes[i] and is wanted when want[i] is 1.
  // `same(value, i)` says whether key i equals the row `value` names: an indexed position when
  // value < first, else the batch key value - first. A key that equals neither an indexed row
  // nor an earlier added key is added, at position first plus the number of keys added before
  // it; want[i] is then left 1, and set to 0 otherwise. where[i] (when given) receives the
  // position key i has afterwards, found or added. Returns the number added. room() must cover
  // the batch. Which keys are added and where each lands do not depend on the thread count.
  // (hash/row_index_build.h)
  template <class Same>
  size_t insert_batch(uint32_t first, std::span<const uint64_t> hashes, std::span<uint8_t> want,
                      std::span<uint32_t> where, Same&& same);

  // Starts loading the home group of `h`, for a probe soon after.
  void prefetch(uint64_t h) const {
    if (!groups_.empty()) __builtin_prefetch(&groups_[h & mask()]);
  }
  // The full lanes of h's home group whose tag matches: positions[i] for each bit i of `lanes`,
  // for a caller that loads ahead what a probe will read.
  struct Candidates {
    const uint32_t* positions = nullptr;
    uint32_t lanes = 0;
  };
  Candidates home_candidates(uint64_t h) const {
    if (groups_.empty()) return {};
    const Group& group = groups_[h & mask()];
    return {group.positions, Probe::match(group.control, internal::control_tag(h))};
  }

  // Empties the index and hands its memory back.
  void clear() { *this = RowIndex(); }

  // An index equal to this one that shares its groups. Neither is changed in place afterwards:
  // both report no room, so the next insertion into either re-places into groups of its own, and
  // erasing from either is a broken invariant.
  RowIndex share() {
    RowIndex shared;
    shared.groups_ = groups_.share();
    shared.size_ = size_;
    shared.erased_ = erased_;
    shared.max_ = size_ + erased_;
    max_ = size_ + erased_;
    return shared;
  }

 private:
  // Positions name rows of an array whose length the caller keeps below kAbsent.
  static constexpr std::string_view kPositionsFit = "row index positions fit in 32 bits";
  size_t mask() const { return groups_.size() - 1; }
  struct ControlOf {
    const Group* groups;
    const uint8_t* operator()(size_t g) const { return groups[g].control; }
  };
  ControlOf control_of() const { return {groups_.data()}; }

  static void clear_group(Group& group) {
    std::memset(group.control, internal::kEmptyControl, Group::kLanes);
    std::memset(group.control + Group::kLanes, internal::kErasedControl, 16 - Group::kLanes);
  }

  // The sequential re-placement: rows are read in batches whose home groups are prefetched
  // first, so the scattered writes overlap.
  template <class HashOf, class Live>
  void place_in_order(size_t count, HashOf&& hash_of, Live&& live) {
    constexpr size_t kBatch = 16;
    uint64_t hashes[kBatch];
    uint32_t positions[kBatch];
    size_t n = 0;
    const size_t m = mask();
    auto flush = [&] {
      for (size_t k = 0; k < n; ++k) insert(hashes[k], positions[k]);
      n = 0;
    };
    const uint32_t rows = base::to_u32_or_fail(count, kPositionsFit);
    for (uint32_t p = 0; p < rows; ++p) {
      if (!live(p)) continue;
      positions[n] = p;
      hashes[n] = hash_of(p);
      __builtin_prefetch(&groups_[hashes[n] & m], 1);
      if (++n == kBatch) flush();
    }
    flush();
  }

  // Fresh groups, not yet cleared, and the counts of an empty index over them.
  void allocate(size_t groups) {
    groups_ = base::PageArray<Group>();
    groups_.grow_uninitialized(groups);
    size_ = 0;
    erased_ = 0;
    max_ = max_occupied(groups);
  }

  // Re-places on several threads (hash/row_index_build.h).
  template <class HashOf, class Live>
  void place_by_stretches(size_t count, HashOf&& hash_of, Live&& live);

  base::PageArray<Group> groups_;
  size_t size_ = 0;
  size_t erased_ = 0;
  size_t max_ = 0;
};

}  // namespace korvan::hash

#endif  // KORVAN_HASH_ROW_INDEX_H_
