// The small vocabulary every quad-pattern scan over layered, frozen and selected sources speaks.
//
// - `ScanLayer`: which of a dataset's three statement tables a scan reads.
// - `SourceKind`: the kind of one source of a composite view.
// - `LocalSlot`: a term, the default graph or an unbound position, in one source's own ids.
// - `LocalQuadPattern` / `LocalQuad`: a pattern and a row in those ids.
// - `IndexPlan`: the index order and bound-prefix length a frozen dataset's scan is opened with,
//   taken from the one table of 16 plans keyed by the bound positions.
// - `CompositeHandle` / `CompositeQuad`: a composite view's term handle and row.
//
//   LocalQuadPattern p{LocalSlot::bound(0, s), LocalSlot::unbound(), LocalSlot::unbound(),
//                      LocalSlot::default_graph_only()};
//   IndexPlan plan = composite_view_index_plan(local_pattern_plan_key(p));  // prefix 2, GSPO
//   bool hit = local_pattern_matches(p, row);
#ifndef KORVAN_RDF_CORE_DATASET_SCAN_VOCABULARY_H_
#define KORVAN_RDF_CORE_DATASET_SCAN_VOCABULARY_H_

#include <compare>
#include <cstdint>

#include "hash/fixed_hash.h"
#include "rdf-core/dataset/quad_index.h"

namespace korvan::rdf_core {

// The statement table a scan reads; fixed for a whole scan.
enum class ScanLayer : uint8_t {
  Asserted = 0,         // stored quads
  ReifierBindings = 1,  // reifier rows read as (reifier, rdf:reifies, triple term, graph)
  Annotations = 2,      // annotation rows (reifier, predicate, object, graph)
};

// The kind of a composite view's source record.
enum class SourceKind : uint8_t {
  Frozen = 0,     // a shared frozen dataset
  Layered = 1,    // a shared delta view (base plus delta)
  Selection = 2,  // the rows of another composite view in chosen named graphs
};

// One position in a source's own ids.
struct LocalSlot {
  // A term of the source's term table (a base id for a layered source, a local id for a
  // selection).
  static constexpr uint32_t kOwn = 0;
  // A delta id of a layered source.
  static constexpr uint32_t kDelta = 1;
  // In a row: the default graph (id 0). In a pattern: unbound, or any graph.
  static constexpr uint32_t kNone = 2;
  // In the graph position of a pattern only: the default graph only.
  static constexpr uint32_t kDefaultOnly = 3;

  uint32_t origin = kNone;
  uint32_t id = 0;

  static constexpr LocalSlot bound(uint32_t origin, uint32_t id) { return {origin, id}; }
  static constexpr LocalSlot unbound() { return {kNone, 0}; }
  static constexpr LocalSlot default_graph() { return {kNone, 0}; }
  static constexpr LocalSlot default_graph_only() { return {kDefaultOnly, 0}; }

  constexpr bool is_bound() const { return origin == kOwn || origin == kDelta; }

  friend constexpr bool operator==(const LocalSlot&, const LocalSlot&) = default;
  friend constexpr auto operator<=>(const LocalSlot&, const LocalSlot&) = default;
};

// A quad pattern in one source's ids. A pattern that cannot be expressed in a source is not
// made at all: that source yields no rows.
struct LocalQuadPattern {
  LocalSlot s, p, o, g;
  friend constexpr bool operator==(const LocalQuadPattern&, const LocalQuadPattern&) = default;
};

// One row of a source; the default graph is origin 2, id 0.
struct LocalQuad {
  LocalSlot s, p, o, g;
  friend constexpr bool operator==(const LocalQuad&, const LocalQuad&) = default;
};

// The graph constraint of a pattern's graph slot, with the wanted graph id (mode `OneGraph`
// only; 0 otherwise).
struct GraphSelector {
  GraphMode mode = GraphMode::AllGraphs;
  uint32_t graph = 0;
  friend constexpr bool operator==(const GraphSelector&, const GraphSelector&) = default;
};

constexpr GraphSelector graph_mode_of_slot(LocalSlot g) {
  switch (g.origin) {
    case LocalSlot::kNone:
      return {GraphMode::AllGraphs, 0};
    case LocalSlot::kDefaultOnly:
      return {GraphMode::DefaultOnly, 0};
    default:
      return {GraphMode::OneGraph, g.id};
  }
}

// Whether a row meets a pattern: a bound subject, predicate or object equals the row's slot in
// origin and id; the graph passes for any graph, for default-only on a default-graph row, or for
// a named graph equal in origin and id (never on a default-graph row).
constexpr bool local_pattern_matches(const LocalQuadPattern& pattern, const LocalQuad& row) {
  auto term_ok = [](LocalSlot want, LocalSlot have) { return !want.is_bound() || want == have; };
  if (!term_ok(pattern.s, row.s) || !term_ok(pattern.p, row.p) || !term_ok(pattern.o, row.o)) {
    return false;
  }
  switch (pattern.g.origin) {
    case LocalSlot::kNone:
      return true;
    case LocalSlot::kDefaultOnly:
      return row.g.origin == LocalSlot::kNone;
    default:
      return row.g.is_bound() && row.g == pattern.g;
  }
}

// The index order and bound-prefix length a frozen dataset's scan is opened with.
struct IndexPlan {
  uint64_t prefix_len = 0;
  QuadOrder order = QuadOrder::SPOG;
  friend constexpr bool operator==(const IndexPlan&, const IndexPlan&) = default;
};

// The plan of a key from 0 to 15 (1 subject bound, 2 predicate, 4 object, 8 graph) from the one
// table shared by every composite and layered scan, built on first use under a one-time guard.
// A key above 15 is an internal error.
IndexPlan composite_view_index_plan(unsigned key);

// The plan key of a pattern: its bound positions (a graph slot other than "any graph" counts as
// bound).
constexpr unsigned local_pattern_plan_key(const LocalQuadPattern& p) {
  return (p.s.is_bound() ? 1u : 0u) | (p.p.is_bound() ? 2u : 0u) | (p.o.is_bound() ? 4u : 0u) |
         (p.g.origin != LocalSlot::kNone ? 8u : 0u);
}

// A composite view's term handle: a kind and two words. In a pattern, kind 2 is unbound (any
// graph in the graph position) and kind 3, in the graph position only, the default graph only;
// in a row's graph, kind 2 is the default graph.
//
// For a term, `kind` and `a` are the term's local slot (origin and id) in the source that owns
// it and `b` is that source's index in the view. Handles are ordered by source index, then
// kind, then id.
struct CompositeHandle {
  static constexpr uint32_t kNone = 2;
  static constexpr uint32_t kDefaultOnly = 3;

  uint32_t kind = kNone;
  uint32_t a = 0;
  uint32_t b = 0;

  friend constexpr bool operator==(const CompositeHandle&, const CompositeHandle&) = default;
  friend constexpr std::strong_ordering operator<=>(const CompositeHandle& x,
                                                    const CompositeHandle& y) {
    if (auto c = x.b <=> y.b; c != 0) return c;
    if (auto c = x.kind <=> y.kind; c != 0) return c;
    return x.a <=> y.a;
  }
};

// One row of a composite cursor.
struct CompositeQuad {
  CompositeHandle s, p, o, g;
  friend constexpr bool operator==(const CompositeQuad&, const CompositeQuad&) = default;
};

// Slots and handles as keys of the fixed-key hash tables.
inline void fixed_hash_append(hash::FixedHasher& h, const LocalSlot& slot) {
  h.write_int(uint64_t{slot.origin} << 32 | slot.id);
}
inline void fixed_hash_append(hash::FixedHasher& h, const CompositeHandle& handle) {
  h.write_int(uint64_t{handle.kind} << 32 | handle.a);
  h.write_int(handle.b);
}

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_DATASET_SCAN_VOCABULARY_H_
