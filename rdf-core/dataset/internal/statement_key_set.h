// The insertion-ordered, duplicate-free key sets of a dataset builder: quads, reifier rows and
// annotation rows.
//
// A key set is the growable array of its fixed-width rows plus a hash index that holds only
// 32-bit row numbers. A key's hash is computed from the key itself (never stored), so the index
// costs one 4-byte slot and one control byte per row; growth recomputes each stored row's hash
// from the row array. Slots sit in groups of twelve per cache line beside their control bytes,
// so placing a new key touches one line of the index. Rows never move or disappear, so a row number
// is a stable handle until the builder is frozen.
//
//   StatementKeySet<QuadRow> quads;
//   uint32_t row = quads.insert({s, p, o, 0}).row;   // the same row for an equal key

#ifndef KORVAN_RDF_CORE_DATASET_INTERNAL_STATEMENT_KEY_SET_H_
#define KORVAN_RDF_CORE_DATASET_INTERNAL_STATEMENT_KEY_SET_H_

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "hash/fixed_hash.h"
#include "base/internal_failure.h"
#include "rdf-core/dataset/quad_row.h"
#include "rdf-core/terms/term_table.h"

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
    if (stale_ || rows_.size() + 1 > max_rows_) grow(rows_.size() + 1);
    const uint64_t h = statement_key_hash(key);
    const uint8_t tag = tag_of(h);
    for (size_t g = h & group_mask_;; g = (g + 1) & group_mask_) {
      Group& group = groups_[g];
      for (unsigned hits = lanes_holding(group, tag); hits != 0; hits &= hits - 1) {
        const uint32_t row = group.rows[__builtin_ctz(hits)];
        if (rows_[row] == key) return {row, false};
      }
      // Nothing is ever removed, so the first free lane on the probe path ends the search.
      const unsigned free = lanes_holding(group, kFree);
      if (free == 0) continue;
      if (rows_.size() >= 0xffffffffu) {
        base::throw_internal_failure("interner table exceeds u32::MAX entries");
      }
      const auto row = static_cast<uint32_t>(rows_.size());
      rows_.push_back(key);
      const int lane = __builtin_ctz(free);
      group.control[lane] = tag;
      group.rows[lane] = row;
      return {row, true};
    }
  }

  // Appends a key known to differ from every stored key, without probing; the index is rebuilt
  // from the rows by the next `insert`. Bulk copies of distinct rows use this.
  uint32_t append_unique(const Row& key) {
    if (rows_.size() >= 0xffffffffu) {
      base::throw_internal_failure("interner table exceeds u32::MAX entries");
    }
    rows_.push_back(key);
    stale_ = true;
    return static_cast<uint32_t>(rows_.size() - 1);
  }

  // Makes room for `additional` more rows without further growth of the array or the index.
  void reserve(size_t additional) {
    rows_.reserve(rows_.size() + additional);
    if (stale_ || rows_.size() + additional > max_rows_) grow(rows_.size() + additional);
  }

  std::span<const Row> rows() const { return rows_; }
  size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }

  // Hands the rows over and releases the index.
  std::vector<Row, TermTableAllocator<Row>> take_rows() && {
    groups_ = {};
    group_mask_ = 0;
    max_rows_ = 0;
    return std::move(rows_);
  }

 private:
  // One cache line of the index, laid out as the term index's: twelve control bytes (0 for a
  // free lane, else 0x80 plus seven bits of the hash; lanes 12 to 15 stay 0 and are never used)
  // with the twelve row numbers they stand for.
  using Group = TermIndexGroup;
  static constexpr int kLanes = Group::kSlots;

  static uint8_t tag_of(uint64_t h) { return static_cast<uint8_t>(0x80 | (h >> 57)); }
  static constexpr uint8_t kFree = 0;

  // The lanes of `group` whose control byte is `value`, one bit per lane.
  static unsigned lanes_holding(const Group& group, uint8_t value) {
#if defined(__SSE2__)
    const __m128i control = _mm_load_si128(reinterpret_cast<const __m128i*>(group.control));
    const __m128i eq = _mm_cmpeq_epi8(control, _mm_set1_epi8(static_cast<char>(value)));
    return static_cast<unsigned>(_mm_movemask_epi8(eq)) & ((1u << kLanes) - 1);
#else
    unsigned bits = 0;
    for (int lane = 0; lane < kLanes; ++lane) {
      bits |= static_cast<unsigned>(group.control[lane] == value) << lane;
    }
    return bits;
#endif
  }

  // Re-places every stored row number by the hash of its row, in a table with room for `n` rows
  // at a load of at most four fifths.
  void grow(size_t n) {
    stale_ = false;
    size_t groups = 1;
    while (groups * kLanes * 4 / 5 < n) groups *= 2;
    groups_.assign(groups, Group{});
    group_mask_ = groups - 1;
    max_rows_ = groups * kLanes * 4 / 5;
    for (size_t row = 0; row < rows_.size(); ++row) {
      const uint64_t h = statement_key_hash(rows_[row]);
      for (size_t g = h & group_mask_;; g = (g + 1) & group_mask_) {
        Group& group = groups_[g];
        const unsigned free = lanes_holding(group, kFree);
        if (free == 0) continue;
        const int lane = __builtin_ctz(free);
        group.control[lane] = tag_of(h);
        group.rows[lane] = static_cast<uint32_t>(row);
        break;
      }
    }
  }

  std::vector<Row, TermTableAllocator<Row>> rows_;
  std::vector<Group, TermTableAllocator<Group>> groups_;
  size_t group_mask_ = 0;
  size_t max_rows_ = 0;  // rows that fit before the index grows
  bool stale_ = false;   // rows were appended without being indexed
};

}  // namespace korvan::rdf_core::internal

#endif  // KORVAN_RDF_CORE_DATASET_INTERNAL_STATEMENT_KEY_SET_H_
