#include "rdf-core/dataset/quad_scan.h"

#include <algorithm>
#include <string_view>

#include "base/internal_failure.h"
#include "base/narrow.h"
#include "rdf-core/dataset/rdf_dataset.h"

namespace korvan::rdf_core {
namespace {

// The guard of `quad_index_build`, which applies to every order, the identity included: quad
// positions are 32-bit.
constexpr std::string_view kQuadCountFits = "dataset quad count exceeds u32::MAX";

// The pattern as four lanes (s, p, o, graph key) with the mask of its bound lanes.
struct PatternLanes {
  QuadRow key;
  QuadRow mask;
};

PatternLanes pattern_lanes(uint32_t s, uint32_t p, uint32_t o, GraphMode mode, uint32_t g) {
  constexpr uint32_t kAll = 0xffffffffu;
  PatternLanes lanes;
  lanes.key = {s, p, o, mode == GraphMode::OneGraph ? g : 0};
  lanes.mask = {s != 0 ? kAll : 0, p != 0 ? kAll : 0, o != 0 ? kAll : 0,
                mode == GraphMode::AllGraphs ? 0 : kAll};
  return lanes;
}

// Binary search for the run of positions whose rows agree with `key` on the order's first
// `prefix_len` axes. `row_at(i)` is the row at position i of the order.
template <typename RowAt>
QuadRange search_prefix(QuadOrder order, uint32_t count, uint8_t prefix_len, unsigned __int128 key,
                        RowAt row_at) {
  QuadRange range{order, 0, count};
  if (prefix_len == 0) return range;
  const int shift = 32 * (4 - prefix_len);
  const unsigned __int128 wanted = key >> shift;
  auto prefix = [&](uint32_t i) { return quad_order_key(order, row_at(i)) >> shift; };
  uint32_t lo = 0;
  uint32_t hi = count;
  while (lo < hi) {  // first position whose prefix is not less than the key
    const uint32_t mid = lo + (hi - lo) / 2;
    if (prefix(mid) < wanted) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  range.begin = lo;
  hi = count;
  while (lo < hi) {  // first position whose prefix is greater than the key
    const uint32_t mid = lo + (hi - lo) / 2;
    if (prefix(mid) > wanted) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  range.end = lo;
  return range;
}

}  // namespace

QuadRange quad_table_prefix_range(std::span<const QuadRow> quads, const QuadIndexes& indexes,
                                  uint8_t prefix_len, QuadOrder order, uint32_t s, uint32_t p,
                                  uint32_t o, GraphMode mode, uint32_t g) {
  if (prefix_len > 4) base::throw_internal_failure("a quad order has only four axes to bind");
  const auto& axes = kQuadOrderAxes[static_cast<uint8_t>(order)];
  for (uint8_t i = 0; i < prefix_len; ++i) {
    switch (axes[i]) {
      case kAxisS:
        if (s == 0) base::throw_internal_failure("plan prefix axis S is bound");
        break;
      case kAxisP:
        if (p == 0) base::throw_internal_failure("plan prefix axis P is bound");
        break;
      case kAxisO:
        if (o == 0) base::throw_internal_failure("plan prefix axis O is bound");
        break;
      default:
        if (mode == GraphMode::AllGraphs) {
          base::throw_internal_failure(
              "internal error: entered unreachable code: plan prefix axis G is bound");
        }
        break;
    }
  }
  const uint32_t count = base::to_u32_or_fail(quads.size(), kQuadCountFits);
  const QuadRow key = pattern_lanes(s, p, o, mode, g).key;
  const unsigned __int128 packed = quad_order_key(order, key);
  if (order == QuadOrder::SPOG) {
    return search_prefix(order, count, prefix_len, packed,
                         [&](uint32_t i) -> const QuadRow& { return quads[i]; });
  }
  const std::span<const uint32_t> permutation = indexes.get(quads, order);
  return search_prefix(order, count, prefix_len, packed,
                       [&](uint32_t i) -> const QuadRow& { return quads[permutation[i]]; });
}

QuadMatches quad_table_scan(std::span<const QuadRow> quads, const QuadIndexes& indexes,
                            uint8_t prefix_len, QuadOrder order, uint32_t s, uint32_t p, uint32_t o,
                            GraphMode mode, uint32_t g) {
  const QuadRange range =
      quad_table_prefix_range(quads, indexes, prefix_len, order, s, p, o, mode, g);
  const PatternLanes lanes = pattern_lanes(s, p, o, mode, g);
  QuadMatches m;
  m.key_ = lanes.key;
  m.mask_ = lanes.mask;
  m.rows_ = quads.data();
  const uint32_t count = base::to_u32_or_fail(quads.size(), kQuadCountFits);
  if (order == QuadOrder::SPOG) {
    m.next_ = range.begin;
    m.end_ = range.end;
  } else if (4 * static_cast<uint64_t>(range.end - range.begin) > count) {
    // A run of more than a quarter of the table: the linear masked pass over contiguous rows
    // beats random access through the permutation.
    m.next_ = 0;
    m.end_ = count;
  } else {
    const std::span<const uint32_t> permutation = indexes.get(quads, order);
    m.indexed_ = true;
    m.cursor_ = permutation.data() + range.begin;
    m.stop_ = permutation.data() + range.end;
  }
  return m;
}

QuadRange rdf_dataset_index_prefix_range(const RdfDataset& dataset, uint8_t prefix_len,
                                         QuadOrder order, uint32_t s, uint32_t p, uint32_t o,
                                         GraphMode mode, uint32_t g) {
  return quad_table_prefix_range(dataset.quads(), dataset.indexes(), prefix_len, order, s, p, o,
                                 mode, g);
}

QuadMatches rdf_dataset_scan_index(const RdfDataset& dataset, uint8_t prefix_len, QuadOrder order,
                                   uint32_t s, uint32_t p, uint32_t o, GraphMode mode, uint32_t g) {
  return quad_table_scan(dataset.quads(), dataset.indexes(), prefix_len, order, s, p, o, mode, g);
}

QuadMatches rdf_dataset_quads_for_pattern(const RdfDataset& dataset, uint32_t s, uint32_t p,
                                          uint32_t o, GraphMode mode, uint32_t g) {
  const QuadIndexChoice choice = choose_quad_index(s != 0, p != 0, o != 0, mode);
  return rdf_dataset_scan_index(dataset, choice.prefix_len, choice.order, s, p, o, mode, g);
}

std::span<const uint32_t> quad_index_get(const RdfDataset& dataset, QuadOrder order) {
  return dataset.indexes().get(dataset.quads(), order);
}

bool rdf_dataset_contains_quad(const RdfDataset& dataset, const QuadRow& quad) {
  if (quad.s == 0 || quad.p == 0 || quad.o == 0) return false;
  QuadMatches m =
      rdf_dataset_scan_index(dataset, 4, QuadOrder::SPOG, quad.s, quad.p, quad.o,
                             quad.g == 0 ? GraphMode::DefaultOnly : GraphMode::OneGraph, quad.g);
  return quad_matches_next(m) != nullptr;
}

}  // namespace korvan::rdf_core
