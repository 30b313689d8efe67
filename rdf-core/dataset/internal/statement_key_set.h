// The insertion-ordered, duplicate-free key sets of a dataset builder: quads, reifier rows and
// annotation rows.
//
// A key set is the growable array of its fixed-width rows plus a `hash::RowIndex` of their 32-bit
// row numbers. A key's hash is computed from the key itself (never stored), so the index costs
// one 4-byte slot and one control byte per row; growth recomputes each stored row's hash from the
// row array. Rows never move or disappear, so a row number is a stable handle until the builder
// is frozen.
//
//   StatementKeySet<QuadRow> quads;
//   uint32_t row = quads.insert({s, p, o, 0}).row;   // the same row for an equal key

#ifndef KORVAN_RDF_CORE_DATASET_INTERNAL_STATEMENT_KEY_SET_H_
#define KORVAN_RDF_CORE_DATASET_INTERNAL_STATEMENT_KEY_SET_H_

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "base/internal_failure.h"
#include "base/narrow.h"
#include "base/page_memory.h"
#include "hash/fixed_hash.h"
#include "hash/row_index.h"
#include "rdf-core/dataset/quad_row.h"

namespace korvan::rdf_core::internal {

// The placement hash of a statement key, under the process's placement keys (statements come from
// documents): its ids minus one in column order, then the graph-present flag and, when present,
// the graph minus one.
inline uint64_t statement_key_hash(const QuadRow& k) {
  hash::FixedHasher h = hash::placement_hasher();
  h.write_int(uint32_t{k.s - 1});
  h.write_int(uint32_t{k.p - 1});
  h.write_int(uint32_t{k.o - 1});
  h.write_int(k.g != 0 ? 1 : 0);
  if (k.g != 0) h.write_int(uint32_t{k.g - 1});
  return h.finish();
}
inline uint64_t statement_key_hash(const ReifierRow& k) {
  hash::FixedHasher h = hash::placement_hasher();
  h.write_int(uint32_t{k.reifier - 1});
  h.write_int(uint32_t{k.triple - 1});
  h.write_int(k.graph != 0 ? 1 : 0);
  if (k.graph != 0) h.write_int(uint32_t{k.graph - 1});
  return h.finish();
}
inline uint64_t statement_key_hash(const AnnotationRow& k) {
  return statement_key_hash(QuadRow{k.reifier, k.predicate, k.object, k.graph});
}

template <typename Row>
class StatementKeySet {
 public:
  struct Inserted {
    uint32_t row = 0;
    bool inserted = false;
  };

  // The row of the key equal to `key`, appending `key` when there is none. Internal error
  // "interner table exceeds u32::MAX entries" when no further row number exists.
  Inserted insert(const Row& key) {
    if (stale_ || index_.group_count() == 0 || index_.room() == 0) grow(rows_.size() + 1);
    const uint64_t h = statement_key_hash(key);
    const hash::RowIndex::Slot slot =
        index_.probe(h, [&](uint32_t row) { return rows_[row] == key; });
    if (slot.found != hash::RowIndex::kAbsent) return {slot.found, false};
    if (rows_.size() >= 0xffffffffu) {
      base::throw_internal_failure("interner table exceeds u32::MAX entries");
    }
    const uint32_t row =
        base::to_u32_or_fail(rows_.size(), "interner table exceeds u32::MAX entries");
    rows_.push_back(key);
    index_.place(slot, h, row);
    return {row, true};
  }

  // Appends a key known to differ from every stored key, without probing; the index is rebuilt
  // from the rows by the next `insert`. Bulk copies of distinct rows use this.
  uint32_t append_unique(const Row& key) {
    if (rows_.size() >= 0xffffffffu) {
      base::throw_internal_failure("interner table exceeds u32::MAX entries");
    }
    rows_.push_back(key);
    stale_ = true;
    return base::to_u32_or_fail(rows_.size() - 1, "interner table exceeds u32::MAX entries");
  }

  // Makes room for `additional` more rows without further growth of the array or the index.
  void reserve(size_t additional) {
    rows_.reserve(rows_.size() + additional);
    if (stale_ || index_.group_count() == 0 || index_.room() < additional) {
      grow(rows_.size() + additional);
    }
  }

  std::span<const Row> rows() const { return rows_; }
  size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }

  // Hands the rows over and releases the index.
  std::vector<Row, base::PageAllocator<Row>> take_rows() && {
    index_.clear();
    return std::move(rows_);
  }

 private:
  // Re-places every stored row number by the hash of its row, in an index with room for `n`
  // rows in all.
  void grow(size_t n) {
    index_.rebuild_in_order(
        hash::RowIndex::groups_for(n, index_.group_count()), rows_.size(),
        [&](uint32_t row) { return statement_key_hash(rows_[row]); },
        [](uint32_t) { return true; });
    stale_ = false;
  }

  std::vector<Row, base::PageAllocator<Row>> rows_;
  hash::RowIndex index_;
  bool stale_ = false;  // rows were appended without being indexed
};

}  // namespace korvan::rdf_core::internal

#endif  // KORVAN_RDF_CORE_DATASET_INTERNAL_STATEMENT_KEY_SET_H_
