// The six quad orders of a frozen dataset and its five lazily built permutation indexes.
//
// A frozen dataset keeps its quads in SPOG order. Five further orders exist as permutations of
// that table: sequences of 32-bit quad positions sorted by the order's key. With all six orders,
// every combination of bound positions of a quad pattern is the leading prefix of some order, so
// the matches of any pattern form one contiguous run of one order. `choose_quad_index` names
// that order and the length of its bound prefix; `QuadIndexes` builds each permutation at most
// once, on first use, while concurrent first users wait for (and help with) that one build.
//
//   QuadIndexChoice c = choose_quad_index(false, true, false, GraphMode::AllGraphs);
//   // c.order == QuadOrder::POS, c.prefix_len == 1
//   std::span<const uint32_t> pos = indexes.get(quads, QuadOrder::POS);  // built once

#ifndef KORVAN_RDF_CORE_DATASET_QUAD_INDEX_H_
#define KORVAN_RDF_CORE_DATASET_QUAD_INDEX_H_

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/huge_pages.h"
#include "rdf-core/dataset/quad_row.h"
#include "rdf-core/terms/term_table.h"

namespace korvan::rdf_core {

// A growable array for the large tables of a dataset (quads, permutations): arrays of 2 MiB or
// more are backed by huge pages where the system offers them, so that random access through a
// permutation does not also miss the address-translation cache.
template <typename T>
using LargeArray = std::vector<T, base::PageAllocator<T>>;

// Resizes an array to `n` elements as `resize` does. When the array is empty, its fresh block's
// pages are first touched on the worker pool: faulting in a big block (the kernel zeroes each
// page and, for huge pages, may first have to gather free memory) is far slower on the one
// thread that then constructs the elements than on many.
template <typename T>
void large_array_resize_on_pool(LargeArray<T>& array, std::size_t n) {
  if (array.empty() && n > array.capacity()) {
    array.reserve(n);
    base::touch_pages_on_pool(array.data(), n * sizeof(T));
  }
  array.resize(n);
}

// The quad orders, by the axis sequence of their key (S subject, P predicate, O object, G graph).
enum class QuadOrder : uint8_t {
  SPOG = 0,  // the quad table itself; never materialised as a permutation
  POS = 1,   // P, O, S, G
  OSP = 2,   // O, S, P, G
  GSPO = 3,  // G, S, P, O
  GPOS = 4,  // G, P, O, S
  GOSP = 5,  // G, O, S, P
};
inline constexpr int kQuadOrderCount = 6;

// The graph constraint of a quad pattern.
enum class GraphMode : uint8_t {
  AllGraphs = 0,    // any graph, the default graph included; the graph axis is unbound
  DefaultOnly = 1,  // only the default graph (graph key 0)
  OneGraph = 2,     // only the graph whose id is given (id 0 behaves as `DefaultOnly`)
};

// Axis numbers: the field of a `QuadRow` an axis reads.
inline constexpr uint8_t kAxisS = 0;
inline constexpr uint8_t kAxisP = 1;
inline constexpr uint8_t kAxisO = 2;
inline constexpr uint8_t kAxisG = 3;

// The axis sequence of each order, most significant first.
inline constexpr std::array<std::array<uint8_t, 4>, kQuadOrderCount> kQuadOrderAxes = {{
    {kAxisS, kAxisP, kAxisO, kAxisG},
    {kAxisP, kAxisO, kAxisS, kAxisG},
    {kAxisO, kAxisS, kAxisP, kAxisG},
    {kAxisG, kAxisS, kAxisP, kAxisO},
    {kAxisG, kAxisP, kAxisO, kAxisS},
    {kAxisG, kAxisO, kAxisS, kAxisP},
}};

// The id a row holds on one axis.
constexpr uint32_t quad_axis(const QuadRow& row, uint8_t axis) {
  switch (axis) {
    case kAxisS:
      return row.s;
    case kAxisP:
      return row.p;
    case kAxisO:
      return row.o;
    default:
      return row.g;
  }
}

// The row's four ids in the order's axis sequence, packed most significant first, so that
// comparing two packed keys as integers compares the rows under the order.
constexpr unsigned __int128 quad_order_key(QuadOrder order, const QuadRow& row) {
  const auto& axes = kQuadOrderAxes[static_cast<uint8_t>(order)];
  return (static_cast<unsigned __int128>(quad_axis(row, axes[0])) << 96) |
         (static_cast<unsigned __int128>(quad_axis(row, axes[1])) << 64) |
         (static_cast<unsigned __int128>(quad_axis(row, axes[2])) << 32) |
         static_cast<unsigned __int128>(quad_axis(row, axes[3]));
}

// Whether row `a` sorts before row `b` under `order` (each axis an unsigned 32-bit number, so
// the default graph 0 sorts first and ids sort in interning order).
constexpr bool quad_order_cmp(QuadOrder order, const QuadRow& a, const QuadRow& b) {
  return quad_order_key(order, a) < quad_order_key(order, b);
}

// The order a pattern scans and how many of its leading axes the pattern binds.
struct QuadIndexChoice {
  uint8_t prefix_len = 0;
  QuadOrder order = QuadOrder::SPOG;

  friend constexpr bool operator==(const QuadIndexChoice&, const QuadIndexChoice&) = default;
};

// For each order in the sequence SPOG, POS, OSP, GSPO, GPOS, GOSP, counts the leading axes the
// pattern binds (the graph axis is bound under `DefaultOnly` and `OneGraph`); the largest count
// wins, the earlier order on a tie. The prefix length always equals the number of bound axes.
constexpr QuadIndexChoice choose_quad_index(bool s_bound, bool p_bound, bool o_bound,
                                            GraphMode mode) {
  const bool bound[4] = {s_bound, p_bound, o_bound, mode != GraphMode::AllGraphs};
  QuadIndexChoice best;
  for (int order = 0; order < kQuadOrderCount; ++order) {
    uint8_t count = 0;
    while (count < 4 && bound[kQuadOrderAxes[order][count]]) ++count;
    if (count > best.prefix_len) best = {count, static_cast<QuadOrder>(order)};
  }
  return best;
}

// Builds the permutation of `order` (POS to GOSP) over a quad table in SPOG order: every
// position 0..n-1 once, ascending by the order's key. Quads are unique, so the result is fully
// determined. Large tables are sorted in parallel on the worker pool. Internal errors: "dataset
// quad count exceeds u32::MAX" and, for `SPOG`, "internal error: entered unreachable code: SPOG
// is the identity table, never materialized".
LargeArray<uint32_t> quad_index_build(std::span<const QuadRow> quads, QuadOrder order);

// The five permutations of one quad table (`pos`, `osp`, `gspo`, `gpos`, `gosp`), each behind
// its own once-guard: unbuilt until first use, then built exactly once and kept. Safe to use
// from any number of threads; a built permutation is read without locking.
class QuadIndexes {
 public:
  QuadIndexes();
  ~QuadIndexes();
  QuadIndexes(const QuadIndexes&) = delete;
  QuadIndexes& operator=(const QuadIndexes&) = delete;

  // The permutation of `order` (POS to GOSP) over `quads`, which must be the table these
  // indexes belong to; builds it on first use.
  std::span<const uint32_t> get(std::span<const QuadRow> quads, QuadOrder order) const;

  // Whether the permutation of `order` has been built.
  bool is_built(QuadOrder order) const;

 private:
  struct Slot;
  std::unique_ptr<Slot[]> slots_;  // one per permutation, POS first
};

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_DATASET_QUAD_INDEX_H_
