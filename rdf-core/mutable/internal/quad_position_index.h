// A hash index of positions into an external array of distinct quad rows, and that array.
//
// The index (a `hash::RowIndex`) stores only 32-bit positions and one control byte per slot,
// never the rows themselves: each call takes the row array, and a row's hash is computed from the
// row whenever it is needed. So a set of rows kept in insertion order costs the array plus about
// five and a half bytes per slot. Positions can be erased (the row itself stays in the caller's
// array).
#ifndef KORVAN_RDF_CORE_MUTABLE_INTERNAL_QUAD_POSITION_INDEX_H_
#define KORVAN_RDF_CORE_MUTABLE_INTERNAL_QUAD_POSITION_INDEX_H_

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "base/page_memory.h"
#include "hash/fixed_hash.h"
#include "hash/row_index.h"
#include "rdf-core/dataset/quad_row.h"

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
    grown_ = base::PageArray<QuadRow>();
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
    base::PageArray<QuadRow> rows;
    rows.reserve(std::max(n, handed_.size()));
    rows.append(handed_.data(), handed_.size());
    grown_ = std::move(rows);
    std::vector<QuadRow>().swap(handed_);
  }

  std::vector<QuadRow> handed_;  // rows handed over whole; empty once owned
  base::PageArray<QuadRow> grown_;
};

// The placement hash of a quad row, under the process's placement keys: rows come from documents
// and callers, so no outsider may choose where they land in an index.
inline uint64_t quad_row_hash(const QuadRow& q) {
  hash::FixedHasher h = hash::placement_hasher();
  h.write_wide(uint64_t{q.s} | (uint64_t{q.p} << 32), uint64_t{q.o} | (uint64_t{q.g} << 32));
  return h.finish();
}

// The positions of an array of distinct quad rows, found by the row: a `hash::RowIndex` keyed by
// `quad_row_hash`. Each call takes the rows (and, where rows leave the index, which of them are
// indexed), since the index holds positions only.
class QuadPositionIndex {
 public:
  static constexpr uint32_t kAbsent = hash::RowIndex::kAbsent;

  size_t size() const { return index_.size(); }

  // The position of the row equal to `key`, or kAbsent.
  uint32_t find(std::span<const QuadRow> rows, const QuadRow& key) const {
    return index_.find(quad_row_hash(key), [&](uint32_t p) { return rows[p] == key; });
  }

  // Adds `position`, whose row is not in the index yet.
  void insert(std::span<const QuadRow> rows, uint32_t position) {
    grow_for_one(rows);
    index_.insert(quad_row_hash(rows[position]), position);
  }

  // `find` and `insert` in one probe, for the row at `position`, whose hash `h` is
  // quad_row_hash of it: the position of an equal row already indexed, or kAbsent after
  // `position` was added. Growth happens before the probe, so a failed allocation leaves the
  // index as it was.
  uint32_t find_or_insert(std::span<const QuadRow> rows, uint32_t position, uint64_t h) {
    grow_for_one(rows);
    const QuadRow& key = rows[position];
    return index_.find_or_insert(h, position, [&](uint32_t p) { return rows[p] == key; });
  }

  // Places a batch of keys at once, as `find_or_insert` of each wanted key in turn would: key i,
  // whose hash is hashes[i], is wanted when want[i] is 1, and is added when neither the index
  // nor an earlier added key of the batch holds it. The added keys take the positions
  // rows.size(), rows.size() + 1, ... in batch order, and the caller appends exactly them to
  // its rows in that order; want[i] is left 1 for an added key and set to 0 otherwise. Returns
  // the number added. Room for every key must be reserved first, and rows.size() plus the
  // batch must stay below kAbsent. A big table is worked on in stretches of groups in parallel;
  // what is added, and where each key lands, does not depend on the thread count.
  size_t insert_batch(std::span<const QuadRow> rows, std::span<const QuadRow> keys,
                      std::span<const uint64_t> hashes, std::span<uint8_t> want);

  // Grows once so that `more` further positions fit without growing again. The positions are
  // re-placed from `rows` in order, so the rows are read front to back; `skip(row)` must hold
  // exactly for the rows the index leaves out.
  template <typename Skip>
  void reserve(std::span<const QuadRow> rows, size_t more, Skip&& skip) {
    index_.reserve(
        more, rows.size(), [&](uint32_t p) { return quad_row_hash(rows[p]); },
        [&](uint32_t p) { return !skip(rows[p]); });
  }

  // `reserve` with the removed rows (subject 0) left out; a big index is re-placed by stretches
  // of groups in parallel. Where each position lands may differ from `reserve`; what `find`
  // answers does not.
  void reserve_live(std::span<const QuadRow> rows, size_t more);

  // Starts loading the group a probe for hash `h` reads first.
  void prefetch(uint64_t h) const { index_.prefetch(h); }

  // Removes `position`, whose row is in the index.
  void erase(std::span<const QuadRow> rows, uint32_t position) {
    index_.erase(quad_row_hash(rows[position]), position);
  }

  // Re-places every position of `rows` from scratch (rows must be distinct; `skip(row)` leaves
  // a row out).
  template <typename Skip>
  void rebuild(std::span<const QuadRow> rows, Skip&& skip) {
    size_t live = 0;
    for (const QuadRow& r : rows) live += skip(r) ? 0 : 1;
    index_.rebuild_in_order(
        hash::RowIndex::groups_for(live + 1), rows.size(),
        [&](uint32_t p) { return quad_row_hash(rows[p]); },
        [&](uint32_t p) { return !skip(rows[p]); });
  }

  // Empties the index and hands its memory back.
  void clear() { index_.clear(); }

  size_t memory_bytes() const { return index_.memory_bytes(); }

 private:
  // Room for one more position, re-placing the indexed ones into twice as many groups.
  void grow_for_one(std::span<const QuadRow> rows) {
    if (index_.group_count() != 0 && index_.room() != 0) return;
    index_.regrow(hash::RowIndex::groups_for(index_.size() + 1, index_.group_count()),
                  [&](uint32_t p) { return quad_row_hash(rows[p]); });
  }

  hash::RowIndex index_;
};

}  // namespace korvan::rdf_core::internal

#endif  // KORVAN_RDF_CORE_MUTABLE_INTERNAL_QUAD_POSITION_INDEX_H_
