// Fixed-width rows of term ids: the quad table of a dataset and its two statement-layer tables.
//
// A `QuadRow` is exactly four 32-bit term ids (16 bytes, aligned so one row loads as one 128-bit
// vector): subject, predicate, object and graph, graph 0 standing for the default graph. Reifier
// rows bind a reifier to the triple term it reifies; annotation rows hang a property on a
// reifier. All three are plain values, compared column by column as unsigned numbers.
//
//   QuadRow q{s, p, o, 0};                       // a default-graph quad
//   bool before = q < QuadRow{s, p, o, g};        // true: the default graph sorts first

#ifndef KORVAN_RDF_CORE_DATASET_QUAD_ROW_H_
#define KORVAN_RDF_CORE_DATASET_QUAD_ROW_H_

#include <compare>
#include <cstdint>

namespace korvan::rdf_core {

// One quad: subject, predicate, object and graph term ids. `s`, `p` and `o` are never 0 in a
// frozen dataset; `g` is 0 for the default graph. The default comparison is SPOG order.
struct alignas(16) QuadRow {
  uint32_t s = 0;
  uint32_t p = 0;
  uint32_t o = 0;
  uint32_t g = 0;

  friend constexpr auto operator<=>(const QuadRow&, const QuadRow&) = default;
};
static_assert(sizeof(QuadRow) == 16, "a quad row is four 32-bit ids");

// The position of a quad in a frozen dataset's quad table.
using QuadHandle = uint32_t;

// One reification: `reifier` reifies the triple term `triple` in graph `graph` (0 = default).
struct ReifierRow {
  uint32_t reifier = 0;
  uint32_t triple = 0;
  uint32_t graph = 0;

  friend constexpr auto operator<=>(const ReifierRow&, const ReifierRow&) = default;
};

// One annotation: the statement (`reifier`, `predicate`, `object`) in graph `graph`.
struct AnnotationRow {
  uint32_t reifier = 0;
  uint32_t predicate = 0;
  uint32_t object = 0;
  uint32_t graph = 0;

  friend constexpr auto operator<=>(const AnnotationRow&, const AnnotationRow&) = default;
};

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_DATASET_QUAD_ROW_H_
