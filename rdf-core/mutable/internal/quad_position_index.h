// A hash index of positions into an external array of distinct quad rows.
//
// The index stores only 32-bit positions and one control byte per slot (seven bits of the row's
// hash), never the rows themselves: each call takes the row array, and a row's hash is computed
// from the row whenever it is needed. So a set of rows kept in insertion order costs the array
// plus five bytes per slot. Positions can be erased (the row itself stays in the caller's array).
#ifndef KORVAN_RDF_CORE_MUTABLE_INTERNAL_QUAD_POSITION_INDEX_H_
#define KORVAN_RDF_CORE_MUTABLE_INTERNAL_QUAD_POSITION_INDEX_H_

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "hash/fixed_hash.h"
#include "rdf-core/dataset/quad_row.h"
#include "rdf-core/terms/term_table.h"

namespace korvan::rdf_core::internal {

// A growable array of quad rows kept in insertion order, the array a position index points
// into. Its memory is the term table's: a large array grows by remapping its pages rather than
// copying them, so appending batch after batch never copies the rows already there. A vector
// of rows handed over whole is kept as it is until the array is first changed in size, which
// copies it once.
class QuadRowArray {
 public:
  QuadRowArray() = default;
  QuadRowArray& operator=(std::vector<QuadRow>&& rows) {
    grown_ = TermTableArray<QuadRow>();
    handed_ = std::move(rows);
    return *this;
  }

  size_t size() const { return handed_.empty() ? grown_.size() : handed_.size(); }
  bool empty() const { return size() == 0; }
  size_t capacity() const { return handed_.empty() ? grown_.capacity() : handed_.capacity(); }
  const QuadRow* data() const { return handed_.empty() ? grown_.data() : handed_.data(); }
  QuadRow* data() { return handed_.empty() ? grown_.data() : handed_.data(); }
  QuadRow& operator[](size_t i) { return data()[i]; }
  const QuadRow& operator[](size_t i) const { return data()[i]; }
  const QuadRow* begin() const { return data(); }
  const QuadRow* end() const { return data() + size(); }
  operator std::span<const QuadRow>() const { return {data(), size()}; }

  // Room for `n` rows in all; a failure to grow leaves the rows as they were.
  void reserve(size_t n) {
    own(n);
    grown_.reserve(n);
  }
  void push_back(const QuadRow& row) {
    own(size() + 1);
    grown_.push_back(row);
  }
  void pop_back() {
    if (handed_.empty()) {
      grown_.pop_back();
    } else {
      handed_.pop_back();
    }
  }
  // Adds `n` rows left for the caller to write (room for them reserved before, so nothing
  // allocates) and returns the first of them.
  QuadRow* append_uninitialized(size_t n) {
    own(size() + n);
    return grown_.append_uninitialized(n);
  }
  // Drops the rows past the first `n` (n <= size()).
  void truncate(size_t n) {
    own(size());
    grown_.truncate(n);
  }
  // Drops the rows for which `remove(row)` holds, keeping the others in order.
  template <typename Remove>
  void erase_if(Remove&& remove) {
    own(size());
    size_t kept = 0;
    for (size_t i = 0; i < grown_.size(); ++i) {
      if (!remove(grown_[i])) grown_[kept++] = grown_[i];
    }
    grown_.truncate(kept);
  }

 private:
  // Moves handed-over rows into the array's own memory, with room for `n` rows.
  void own(size_t n) {
    if (handed_.empty()) return;
    TermTableArray<QuadRow> rows;
    rows.reserve(std::max(n, handed_.size()));
    rows.append(handed_.data(), handed_.size());
    grown_ = std::move(rows);
    std::vector<QuadRow>().swap(handed_);
  }

  std::vector<QuadRow> handed_;  // rows handed over whole; empty once owned
  TermTableArray<QuadRow> grown_;
};

inline uint64_t quad_row_hash(const QuadRow& q) {
  hash::FixedHasher h;
  h.write_wide(uint64_t{q.s} | (uint64_t{q.p} << 32), uint64_t{q.o} | (uint64_t{q.g} << 32));
  return h.finish();
}

class QuadPositionIndex {
 public:
  static constexpr uint32_t kAbsent = 0xffffffffu;

  size_t size() const { return size_; }

  // The position of the row equal to `key`, or kAbsent.
  uint32_t find(std::span<const QuadRow> rows, const QuadRow& key) const {
    if (size_ == 0) return kAbsent;
    const uint64_t h = quad_row_hash(key);
    const uint8_t tag = tag_of(h);
    const size_t mask = slots_.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      const uint8_t c = control_[i];
      if (c == kEmpty) return kAbsent;
      if (c == tag && rows[slots_[i]] == key) return slots_[i];
    }
  }

  // Adds `position`, whose row is not in the index yet.
  void insert(std::span<const QuadRow> rows, uint32_t position) {
    if ((size_ + erased_ + 1) * 8 > slots_.size() * 7) rehash(rows, size_ + 1);
    place(quad_row_hash(rows[position]), position);
    ++size_;
  }

  // `find` and `insert` in one probe, for the row at `position`, whose hash `h` is
  // quad_row_hash of it: the position of an equal row already indexed, or kAbsent after
  // `position` was added. Growth happens before the probe, so a failed allocation leaves the
  // index as it was.
  uint32_t find_or_insert(std::span<const QuadRow> rows, uint32_t position, uint64_t h) {
    if ((size_ + erased_ + 1) * 8 > slots_.size() * 7) rehash(rows, size_ + 1);
    const QuadRow& key = rows[position];
    const uint8_t tag = tag_of(h);
    const size_t mask = slots_.size() - 1;
    size_t i = h & mask;
    size_t free = kNoSlot;
    for (;; i = (i + 1) & mask) {
      const uint8_t c = control_[i];
      if (c == kEmpty) break;
      if (c == tag && rows[slots_[i]] == key) return slots_[i];
      if (c == kErased && free == kNoSlot) free = i;
    }
    if (free == kNoSlot) {
      free = i;
    } else {
      --erased_;
    }
    control_[free] = tag;
    slots_[free] = position;
    ++size_;
    return kAbsent;
  }

  // Places a batch of keys at once, as `find_or_insert` of each wanted key in turn would: key i,
  // whose hash is hashes[i], is wanted when want[i] is 1, and is added when neither the index
  // nor an earlier added key of the batch holds it. The added keys take the positions
  // rows.size(), rows.size() + 1, ... in batch order, and the caller appends exactly them to
  // its rows in that order; want[i] is left 1 for an added key and set to 0 otherwise. Returns
  // the number added. Room for every key must be reserved first, and rows.size() plus the
  // batch must stay below kAbsent. A big table is worked on in stretches of slots in parallel;
  // what is added, and where each key lands, does not depend on the thread count.
  size_t insert_batch(std::span<const QuadRow> rows, std::span<const QuadRow> keys,
                      std::span<const uint64_t> hashes, std::span<uint8_t> want);

  // Grows once so that `more` further positions fit without growing again. The positions are
  // re-placed from `rows` in order, so the rows are read front to back; `skip(row)` must hold
  // exactly for the rows the index leaves out.
  template <typename Skip>
  void reserve(std::span<const QuadRow> rows, size_t more, Skip&& skip) {
    if ((size_ + erased_ + more) * 8 <= slots_.size() * 7) return;
    const size_t live = size_;
    allocate(live + more);
    place_all(rows, skip);
    size_ = live;
  }

  // `reserve` with the removed rows (subject 0) left out; a big index is re-placed by stretches
  // of slots in parallel. Where each position lands may differ from `reserve`; what `find`
  // answers does not.
  void reserve_live(std::span<const QuadRow> rows, size_t more);

  // Starts loading the control byte a probe for hash `h` reads first and the slot it may write.
  void prefetch(uint64_t h) const {
    if (control_.empty()) return;
    const size_t i = h & (control_.size() - 1);
    __builtin_prefetch(&control_[i], 1);
    __builtin_prefetch(&slots_[i], 1);
  }

  // Removes `position`, whose row is in the index.
  void erase(std::span<const QuadRow> rows, uint32_t position) {
    const uint64_t h = quad_row_hash(rows[position]);
    const size_t mask = slots_.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      if (control_[i] == kEmpty) return;
      if (control_[i] >= 0x80 && slots_[i] == position) {
        control_[i] = kErased;
        ++erased_;
        --size_;
        return;
      }
    }
  }

  // Re-places every position of `rows` from scratch (rows must be distinct; `skip(row)` leaves
  // a row out).
  template <typename Skip>
  void rebuild(std::span<const QuadRow> rows, Skip&& skip) {
    size_t live = 0;
    for (const QuadRow& r : rows) live += skip(r) ? 0 : 1;
    allocate(live);
    place_all(rows, skip);
    size_ = live;
  }

  // Empties the index and hands its memory back (assigning `{}` would keep the capacity).
  void clear() {
    std::vector<uint8_t>().swap(control_);
    std::vector<uint32_t>().swap(slots_);
    size_ = erased_ = 0;
  }

  size_t memory_bytes() const { return control_.capacity() + slots_.capacity() * 4; }

 private:
  static constexpr uint8_t kEmpty = 0;
  static constexpr uint8_t kErased = 1;
  static uint8_t tag_of(uint64_t h) { return static_cast<uint8_t>(0x80 | (h >> 57)); }

  static constexpr size_t kNoSlot = ~size_t{0};

  // Empty arrays for `n` positions; both are made before either replaces the current ones, so a
  // failed allocation leaves the index as it was.
  void allocate(size_t n) {
    size_t capacity = 16;
    while (capacity / 8 * 7 < n + 1) capacity *= 2;
    std::vector<uint8_t> control(capacity, kEmpty);
    std::vector<uint32_t> slots(capacity, 0);
    control_.swap(control);
    slots_.swap(slots);
    erased_ = 0;
  }

  void place(uint64_t h, uint32_t position) {
    const size_t mask = slots_.size() - 1;
    size_t i = h & mask;
    while (control_[i] >= 0x80) i = (i + 1) & mask;
    if (control_[i] == kErased) --erased_;
    control_[i] = tag_of(h);
    slots_[i] = position;
  }

  // Places every row of `rows` but the skipped ones, in batches whose home slots are prefetched
  // first, so the scattered writes overlap.
  template <typename Skip>
  void place_all(std::span<const QuadRow> rows, Skip&& skip) {
    constexpr size_t kBatch = 16;
    uint64_t hashes[kBatch];
    uint32_t positions[kBatch];
    size_t n = 0;
    const size_t mask = control_.size() - 1;
    for (size_t p = 0; p < rows.size(); ++p) {
      if (skip(rows[p])) continue;
      positions[n] = static_cast<uint32_t>(p);
      hashes[n] = quad_row_hash(rows[p]);
      __builtin_prefetch(&control_[hashes[n] & mask], 1);
      __builtin_prefetch(&slots_[hashes[n] & mask], 1);
      if (++n == kBatch) {
        for (size_t k = 0; k < n; ++k) place(hashes[k], positions[k]);
        n = 0;
      }
    }
    for (size_t k = 0; k < n; ++k) place(hashes[k], positions[k]);
  }

  void rehash(std::span<const QuadRow> rows, size_t wanted) {
    std::vector<uint8_t> old_control;
    std::vector<uint32_t> old_slots;
    old_control.swap(control_);
    old_slots.swap(slots_);
    try {
      // The smallest power of two that holds `wanted` at the load limit: at least double the
      // old size when the limit was reached, and no more than one batch's reservation needs.
      allocate(wanted);
    } catch (...) {
      control_.swap(old_control);
      slots_.swap(old_slots);
      throw;
    }
    // Positions are placed in batches whose home slots are prefetched first, so the scattered
    // writes overlap.
    constexpr size_t kBatch = 16;
    uint64_t hashes[kBatch];
    uint32_t positions[kBatch];
    size_t n = 0;
    const size_t mask = control_.size() - 1;
    auto flush = [&] {
      for (size_t k = 0; k < n; ++k) place(hashes[k], positions[k]);
      n = 0;
    };
    for (size_t i = 0; i < old_slots.size(); ++i) {
      if (old_control[i] < 0x80) continue;
      positions[n] = old_slots[i];
      hashes[n] = quad_row_hash(rows[old_slots[i]]);
      __builtin_prefetch(&control_[hashes[n] & mask], 1);
      __builtin_prefetch(&slots_[hashes[n] & mask], 1);
      if (++n == kBatch) flush();
    }
    flush();
  }

  std::vector<uint8_t> control_;
  std::vector<uint32_t> slots_;
  size_t size_ = 0;
  size_t erased_ = 0;
};

}  // namespace korvan::rdf_core::internal

#endif  // KORVAN_RDF_CORE_MUTABLE_INTERNAL_QUAD_POSITION_INDEX_H_
