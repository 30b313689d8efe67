// Quad-pattern scans over a quad table in SPOG order and its permutations.
//
// A pattern binds any of subject, predicate and object to a term id (0 = unbound) and carries a
// graph constraint (`GraphMode`). The scan finds, by binary search, the run of one order whose
// leading axes are the bound positions, and walks it: a run of the SPOG table itself row by row
// (eight rows per vector test), a run of a permutation position by position. When a permutation
// run covers more than a quarter of all quads, the linear pass over the whole table is cheaper
// than random access through the permutation and is used instead. Every walked row is tested
// against all four positions, so the result set never depends on the walk chosen, only the order
// in which rows come back. Scans allocate nothing once started.
//
//   QuadMatches m = rdf_dataset_quads_for_pattern(dataset, 0, knows, 0, GraphMode::AllGraphs, 0);
//   while (const QuadRow* row = quad_matches_next(m)) use(*row);

#ifndef KORVAN_RDF_CORE_DATASET_QUAD_SCAN_H_
#define KORVAN_RDF_CORE_DATASET_QUAD_SCAN_H_

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdint>
#include <span>

#include "rdf-core/dataset/quad_index.h"
#include "rdf-core/dataset/quad_row.h"

namespace korvan::rdf_core {

class RdfDataset;

// The result of a prefix search: positions [begin, end) of `order` whose leading axes equal
// the pattern's bound values.
struct QuadRange {
  QuadOrder order = QuadOrder::SPOG;
  uint32_t begin = 0;
  uint32_t end = 0;

  friend constexpr bool operator==(const QuadRange&, const QuadRange&) = default;
};

// The iterator a scan returns. It borrows the quad table (and permutation) it walks, so it must
// not outlive the dataset handle it was made from. Used by one thread at a time. A
// default-constructed iterator yields nothing.
class QuadMatches {
 public:
  QuadMatches() = default;

 private:
  template <bool kMarked>
  friend const QuadRow* quad_matches_walk(QuadMatches& m, const uint64_t* marks,
                                          uint64_t& dropped);
  friend const QuadRow* quad_matches_ahead(const QuadMatches& m, uint32_t distance);
  friend QuadMatches quad_table_scan(std::span<const QuadRow>, const QuadIndexes&, uint8_t,
                                     QuadOrder, uint32_t, uint32_t, uint32_t, GraphMode, uint32_t);

#if defined(__SSE2__)
  bool matches(const QuadRow* row) const {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
    const __m128i key = _mm_load_si128(reinterpret_cast<const __m128i*>(&key_));
    const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(&mask_));
    const __m128i diff = _mm_and_si128(_mm_xor_si128(v, key), mask);
    return _mm_movemask_epi8(_mm_cmpeq_epi32(diff, _mm_setzero_si128())) == 0xffff;
  }

  // Tests the eight rows from `first`; bit k is set when row k matches.
  unsigned match_block(const QuadRow* first) const {
    const __m128i key = _mm_load_si128(reinterpret_cast<const __m128i*>(&key_));
    const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(&mask_));
    const __m128i zero = _mm_setzero_si128();
    unsigned bits = 0;
    for (int k = 0; k < 8; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + k));
      const __m128i diff = _mm_and_si128(_mm_xor_si128(v, key), mask);
      bits |= static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi32(diff, zero)) == 0xffff) << k;
    }
    return bits;
  }
#else
  bool matches(const QuadRow* row) const {
    return ((row->s ^ key_.s) & mask_.s) == 0 && ((row->p ^ key_.p) & mask_.p) == 0 &&
           ((row->o ^ key_.o) & mask_.o) == 0 && ((row->g ^ key_.g) & mask_.g) == 0;
  }
  unsigned match_block(const QuadRow* first) const {
    unsigned bits = 0;
    for (int k = 0; k < 8; ++k) bits |= static_cast<unsigned>(matches(first + k)) << k;
    return bits;
  }
#endif

  QuadRow key_;   // bound values: s, p, o, graph key
  QuadRow mask_;  // all ones in each bound lane, 0 in each unbound lane
  const QuadRow* rows_ = nullptr;
  bool indexed_ = false;
  // Sequential walk: rows [next_, end_) remain to be tested; `pending_` holds the matches of
  // the block at `block_` not yet returned.
  uint32_t next_ = 0;
  uint32_t end_ = 0;
  uint32_t block_ = 0;
  unsigned pending_ = 0;
  // Indexed walk: permutation positions [cursor_, stop_) remain.
  const uint32_t* cursor_ = nullptr;
  const uint32_t* stop_ = nullptr;
};

// How far ahead an indexed walk prefetches the rows its permutation names.
inline constexpr int kIndexedPrefetchDistance = 32;

// The eight bits of `marks` for rows [pos, pos + 8), bit k for row pos + k. The bits of all
// eight rows must lie inside the set.
inline unsigned quad_marks_byte(const uint64_t* marks, uint32_t pos) {
  const uint32_t word = pos >> 6;
  const uint32_t shift = pos & 63;
  uint64_t bits = marks[word] >> shift;
  if (shift > 56) bits |= marks[word + 1] << (64 - shift);
  return static_cast<unsigned>(bits & 0xff);
}

// The walk behind `quad_matches_next` and `quad_matches_next_unmarked`. With `kMarked`, a
// matching row whose bit in `marks` is set is passed over and counted in `dropped`: a sequential
// walk clears the marked rows from each block's match bits, an indexed walk fetches the mark
// words ahead together with the rows. Without it `marks` and `dropped` are never touched.
template <bool kMarked>
inline const QuadRow* quad_matches_walk(QuadMatches& m, const uint64_t* marks,
                                        uint64_t& dropped) {
  // Whether matching row i is kept (always, without marks).
  auto kept = [&](uint32_t i) {
    if constexpr (kMarked) {
      if (((marks[i >> 6] >> (i & 63)) & 1) == 0) return true;
      ++dropped;
      return false;
    }
    return true;
  };
  if (m.indexed_) {
    while (m.cursor_ != m.stop_) {
      if (m.stop_ - m.cursor_ > kIndexedPrefetchDistance) {
        const uint32_t ahead = m.cursor_[kIndexedPrefetchDistance];
        __builtin_prefetch(m.rows_ + ahead);
        if constexpr (kMarked) __builtin_prefetch(marks + (ahead >> 6));
      }
      const uint32_t i = *m.cursor_++;
      const QuadRow* row = m.rows_ + i;
      if (m.matches(row) && kept(i)) return row;
    }
    return nullptr;
  }
  if (m.pending_ != 0) {
    const unsigned k = static_cast<unsigned>(__builtin_ctz(m.pending_));
    m.pending_ &= m.pending_ - 1;
    return m.rows_ + m.block_ + k;
  }
  while (m.end_ - m.next_ >= 8) {
    unsigned bits = m.match_block(m.rows_ + m.next_);
    if constexpr (kMarked) {
      const unsigned marked = bits & quad_marks_byte(marks, m.next_);
      dropped += static_cast<unsigned>(__builtin_popcount(marked));
      bits &= ~marked;
    }
    m.block_ = m.next_;
    m.next_ += 8;
    if (bits != 0) {
      m.pending_ = bits & (bits - 1);
      return m.rows_ + m.block_ + static_cast<unsigned>(__builtin_ctz(bits));
    }
  }
  while (m.next_ < m.end_) {
    const uint32_t i = m.next_++;
    const QuadRow* row = m.rows_ + i;
    if (m.matches(row) && kept(i)) return row;
  }
  return nullptr;
}

// The next matching row (a reference into the quad table), or nullptr when the scan is
// exhausted; once it has returned nullptr it keeps returning nullptr. Rows come back in SPOG
// order from a sequential walk and in the permutation's order from an indexed walk.
inline const QuadRow* quad_matches_next(QuadMatches& m) {
  uint64_t unused = 0;
  return quad_matches_walk<false>(m, nullptr, unused);
}

// The row `distance` steps ahead of the walk (matching or not), or nullptr past its end: lets a
// caller fetch ahead what it will look up for the rows to come.
inline const QuadRow* quad_matches_ahead(const QuadMatches& m, uint32_t distance) {
  if (m.indexed_) {
    return m.stop_ - m.cursor_ > distance ? m.rows_ + m.cursor_[distance] : nullptr;
  }
  return m.end_ - m.next_ > distance ? m.rows_ + m.next_ + distance : nullptr;
}

// `quad_matches_next` restricted to rows whose bit in `marks` is clear: `marks` holds one bit per
// row of the quad table the scan walks (bit i of word i / 64 for row i, every row covered). The
// rows come back in the same order as from `quad_matches_next`, with the marked ones left out;
// `dropped` grows by the number of matching marked rows passed over. Every call on one scan must
// use the same marks.
inline const QuadRow* quad_matches_next_unmarked(QuadMatches& m, const uint64_t* marks,
                                                 uint64_t& dropped) {
  return quad_matches_walk<true>(m, marks, dropped);
}

// The same without the count of dropped rows.
inline const QuadRow* quad_matches_next_unmarked(QuadMatches& m, const uint64_t* marks) {
  uint64_t dropped = 0;
  return quad_matches_next_unmarked(m, marks, dropped);
}

// The run of `order` whose first `prefix_len` axes equal the pattern's bound values, over a
// quad table in SPOG order and its permutations (building the permutation on first use).
// Internal errors for an unbound axis inside the prefix: "plan prefix axis S is bound" (and P,
// O), "internal error: entered unreachable code: plan prefix axis G is bound" for the graph
// axis under `AllGraphs`.
QuadRange quad_table_prefix_range(std::span<const QuadRow> quads, const QuadIndexes& indexes,
                                  uint8_t prefix_len, QuadOrder order, uint32_t s, uint32_t p,
                                  uint32_t o, GraphMode mode, uint32_t g);

// A scan of the rows matching the pattern, walking the run `quad_table_prefix_range` finds.
QuadMatches quad_table_scan(std::span<const QuadRow> quads, const QuadIndexes& indexes,
                            uint8_t prefix_len, QuadOrder order, uint32_t s, uint32_t p, uint32_t o,
                            GraphMode mode, uint32_t g);

// The same two operations on a frozen dataset, for callers that know the order they want
// (canonicalization scans one graph with prefix 1 on `GSPO`; an existence test uses prefix 4 on
// `SPOG`).
QuadRange rdf_dataset_index_prefix_range(const RdfDataset& dataset, uint8_t prefix_len,
                                         QuadOrder order, uint32_t s, uint32_t p, uint32_t o,
                                         GraphMode mode, uint32_t g);
QuadMatches rdf_dataset_scan_index(const RdfDataset& dataset, uint8_t prefix_len, QuadOrder order,
                                   uint32_t s, uint32_t p, uint32_t o, GraphMode mode, uint32_t g);

// Every quad of `dataset` matching the pattern (0 = unbound; `g` read only under `OneGraph`):
// `choose_quad_index`, then `rdf_dataset_scan_index`. Cannot fail; may build one permutation.
QuadMatches rdf_dataset_quads_for_pattern(const RdfDataset& dataset, uint32_t s, uint32_t p,
                                          uint32_t o, GraphMode mode, uint32_t g);

// The permutation of `order` (POS to GOSP) of `dataset`, built on first use.
std::span<const uint32_t> quad_index_get(const RdfDataset& dataset, QuadOrder order);

// Whether the quad (s, p, o, g) is in `dataset` (g = 0 for the default graph).
bool rdf_dataset_contains_quad(const RdfDataset& dataset, const QuadRow& quad);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_DATASET_QUAD_SCAN_H_
