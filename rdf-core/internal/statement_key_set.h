// The insertion-ordered, duplicate-free key sets of a dataset builder: quads, reifier rows and
// annotation rows.
//
// A key set is the growable array of its fixed-width rows plus a hash index that holds only
// 32-bit row numbers. A key's hash is computed from the key itself (never stored), so the index
// costs one 4-byte slot and one control byte per row; growth recomputes each stored row's hash
// from the row array. Rows never move or disappear, so a row number is a stable handle until the
// builder is frozen.
//
//   StatementKeySet<QuadRow> quads;
//   uint32_t row = quads.insert({s, p, o, 0}).row;   // the same row for an equal key

#ifndef KORVAN_RDF_CORE_INTERNAL_STATEMENT_KEY_SET_H_
#define KORVAN_RDF_CORE_INTERNAL_STATEMENT_KEY_SET_H_

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "hash/fixed_hash.h"
#include "hash/internal_failure.h"
#include "rdf-core/quad_row.h"

namespace korvan::rdf_core::internal {

// The hash of a statement key: the fixed-key hasher over its ids minus one in column order,
// then the graph-present flag and, when present, the graph minus one.
inline uint64_t statement_key_hash(const QuadRow& k) {
  hash::FixedHasher h;
  h.write_int(uint32_t{k.s - 1});
  h.write_int(uint32_t{k.p - 1});
  h.write_int(uint32_t{k.o - 1});
  h.write_int(k.g != 0 ? 1 : 0);
  if (k.g != 0) h.write_int(uint32_t{k.g - 1});
  return h.finish();
}
inline uint64_t statement_key_hash(const ReifierRow& k) {
  hash::FixedHasher h;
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
    if (needs_growth()) grow(rows_.size() + 1);
    const uint64_t h = statement_key_hash(key);
    const uint8_t tag = tag_of(h);
    const size_t mask = slots_.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      if (control_[i] == kEmpty) {
        if (rows_.size() >= 0xffffffffu) {
          hash::throw_internal_failure("interner table exceeds u32::MAX entries");
        }
        const auto row = static_cast<uint32_t>(rows_.size());
        rows_.push_back(key);
        control_[i] = tag;
        slots_[i] = row;
        return {row, true};
      }
      if (control_[i] == tag && rows_[slots_[i]] == key) return {slots_[i], false};
    }
  }

  // Makes room for `additional` more rows without further growth of the array or the index.
  void reserve(size_t additional) {
    rows_.reserve(rows_.size() + additional);
    if (capacity_for(rows_.size() + additional) > slots_.size()) {
      grow(rows_.size() + additional);
    }
  }

  std::span<const Row> rows() const { return rows_; }
  size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }

  // Hands the rows over and releases the index.
  std::vector<Row> take_rows() && {
    control_ = {};
    slots_ = {};
    return std::move(rows_);
  }

 private:
  static constexpr uint8_t kEmpty = 0;
  static uint8_t tag_of(uint64_t h) { return static_cast<uint8_t>(0x80 | (h >> 57)); }

  // Slots for `n` rows at a load of at most three quarters.
  static size_t capacity_for(size_t n) {
    size_t capacity = 16;
    while (capacity / 4 * 3 < n) capacity *= 2;
    return capacity;
  }

  bool needs_growth() const { return (rows_.size() + 1) > slots_.size() / 4 * 3; }

  // Re-places every stored row number by the hash of its row.
  void grow(size_t n) {
    const size_t capacity = capacity_for(n);
    control_.assign(capacity, kEmpty);
    slots_.assign(capacity, 0);
    const size_t mask = capacity - 1;
    for (size_t row = 0; row < rows_.size(); ++row) {
      const uint64_t h = statement_key_hash(rows_[row]);
      size_t i = h & mask;
      while (control_[i] != kEmpty) i = (i + 1) & mask;
      control_[i] = tag_of(h);
      slots_[i] = static_cast<uint32_t>(row);
    }
  }

  std::vector<Row> rows_;
  std::vector<uint8_t> control_;
  std::vector<uint32_t> slots_;
};

}  // namespace korvan::rdf_core::internal

#endif  // KORVAN_RDF_CORE_INTERNAL_STATEMENT_KEY_SET_H_
