// Pattern matching over the layered read view of a mutable dataset and over the state itself.
//
// - `delta_view_for_each_change_row`: every statement a pending change touches.
// - `delta_view_row_unasserted_in_base`: whether a reifier-layer row lacks a base quad.
// - `store_match_owned_pattern`: the owned quads of a state matching an owned pattern.
// - `heldin_holds`: the standpoint test of `heldIn` over a view.
//
//   std::vector<OwnedQuad> rows = store_match_owned_pattern(state, &alice, nullptr, nullptr,
//                                                           StoreGraphSelector::Any, nullptr);
//
// Pattern scans of a view itself are the layer cursors of layered_scan.h.
#ifndef KORVAN_RDF_CORE_MUTABLE_LAYERED_MATCH_H_
#define KORVAN_RDF_CORE_MUTABLE_LAYERED_MATCH_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "rdf-core/mutable/delta_view.h"
#include "rdf-core/mutable/mutable_dataset.h"
#include "rdf-core/terms/rdf_term.h"
#include "rdf-core/dataset/scan_vocabulary.h"

namespace korvan::rdf_core {

// The four parts of the pending changes, in reading order.
enum class ChangeRowPart : uint8_t {
  DeltaQuads = 0,        // delta ids
  DeltaReifiers = 1,     // delta ids, (reifier, rdf:reifies, triple term, graph)
  DeltaAnnotations = 2,  // delta ids
  Suppressed = 3,        // base ids
};

// Calls `fn(part, row)` with every row of each part in order: the delta's quads in SPOG order,
// its reifier rows as statements, its annotation rows, then the suppressed base rows in the
// set's storage order. A delta with reifier rows but no rdf:reifies is an internal error.
void delta_view_for_each_change_row(const DeltaView& view,
                                    const std::function<void(ChangeRowPart, const QuadRow&)>& fn);

// Whether a row (base ids, graph 0 = default) belongs to the reifier layer of the view without
// being asserted in the base: its subject is a reifier of the view and the base holds no such
// quad.
bool delta_view_row_unasserted_in_base(const DeltaView& view, const QuadRow& row);

// The graph selector of an owned store pattern.
enum class StoreGraphSelector : uint64_t { Any = 0, Default = 1, Named = 2 };

// Every row of the state matching the pattern (absent = unbound), as owned quads: base quads in
// SPOG order, base reifier statements, base annotation rows (each unless suppressed), then the
// inserted rows in insertion order. A term the state does not know gives the empty result.
std::vector<OwnedQuad> store_match_owned_pattern(const MutableDatasetState& state, const RdfTerm* s,
                                                 const RdfTerm* p, const RdfTerm* o,
                                                 StoreGraphSelector selector, const RdfTerm* graph);

// The standpoint question of `heldIn`: is `reifier` held in `standpoint`?
struct HeldInQuery {
  LocalSlot according_to;             // the configured accordingTo predicate
  LocalSlot standpoint;               // S
  std::optional<LocalSlot> sharpens;  // the configured sharpens predicate, if any
};

// True when some statement (reifier, according_to, X) of the view (an annotation row of the
// base or of the delta, or a base quad the view reports as an annotation) has X = S, or X
// sharpens S through one default-graph statement (X, sharpens, S).
bool heldin_holds(const DeltaView& view, const HeldInQuery& query, LocalSlot reifier);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_MUTABLE_LAYERED_MATCH_H_
