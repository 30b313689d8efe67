// A hash index of positions into an external array of distinct quad rows.
//
// The index stores only 32-bit positions and one control byte per slot (seven bits of the row's
// hash), never the rows themselves: each call takes the row array, and a row's hash is computed
// from the row whenever it is needed. So a set of rows kept in insertion order costs the array
// plus five bytes per slot. Positions can be erased (the row itself stays in the caller's array).
#ifndef KORVAN_RDF_CORE_INTERNAL_QUAD_POSITION_INDEX_H_
#define KORVAN_RDF_CORE_INTERNAL_QUAD_POSITION_INDEX_H_

#include <cstdint>
#include <span>
#include <vector>

#include "hash/fixed_hash.h"
#include "rdf-core/quad_row.h"

namespace korvan::rdf_core::internal {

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
    for (size_t p = 0; p < rows.size(); ++p) {
      if (!skip(rows[p])) place(quad_row_hash(rows[p]), static_cast<uint32_t>(p));
    }
    size_ = live;
  }

  void clear() {
    control_ = {};
    slots_ = {};
    size_ = erased_ = 0;
  }

  size_t memory_bytes() const { return control_.capacity() + slots_.capacity() * 4; }

 private:
  static constexpr uint8_t kEmpty = 0;
  static constexpr uint8_t kErased = 1;
  static uint8_t tag_of(uint64_t h) { return static_cast<uint8_t>(0x80 | (h >> 57)); }

  void allocate(size_t n) {
    size_t capacity = 16;
    while (capacity / 8 * 7 < n + 1) capacity *= 2;
    control_.assign(capacity, kEmpty);
    slots_.assign(capacity, 0);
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

  void rehash(std::span<const QuadRow> rows, size_t wanted) {
    std::vector<uint32_t> live;
    live.reserve(size_);
    for (size_t i = 0; i < slots_.size(); ++i) {
      if (control_[i] >= 0x80) live.push_back(slots_[i]);
    }
    allocate(wanted * 2 > 16 ? wanted * 2 : 16);
    for (uint32_t p : live) place(quad_row_hash(rows[p]), p);
  }

  std::vector<uint8_t> control_;
  std::vector<uint32_t> slots_;
  size_t size_ = 0;
  size_t erased_ = 0;
};

}  // namespace korvan::rdf_core::internal

#endif  // KORVAN_RDF_CORE_INTERNAL_QUAD_POSITION_INDEX_H_
