// Translations between a composite view's ids and the local terms of its sources.
//
// A composite id is the local term (kind, id) of the lowest-indexed source holding the term,
// plus that source's index; source 0 is the identity (its local term (t, i) is composite id
// (t, i, 0)). Per source k the view keeps a local-to-composite and a composite-to-local hash map
// (empty for source 0). This file turns:
// - a composite pattern into the local pattern of one source (`composite_localize_pattern`,
//   also reachable as `composite_localize_quad`), applying the source's graph placement;
// - a source's local row into a composite row (`composite_globalize_source_quad`);
// - one id either way (`composite_global_id_of_source_pair`, `composite_localize_handle`);
// - a delta view's local pattern into delta-dataset ids (`composite_localize_pattern_hashed`,
//   `delta_view_translate_pattern`);
// - a selection's local pattern into the inner view's ids (`composite_localize_pattern_dense`,
//   also `selected_source_inner_pattern`) and an inner id into a projected id
//   (`composite_projected_handle_id`);
// - a blank label into its rescoped text (`composite_rescope_blank_label`).
// A pattern that a source cannot represent is an ordinary answer (nothing). All translations
// read the immutable view and allocate nothing, except the label rewriting.
//
//   auto local = composite_localize_quad(view, k, pattern);   // nothing: source k has no rows
//   CompositeQuad row = composite_globalize_source_quad(view, k, local_row);
#ifndef KORVAN_RDF_CORE_COMPOSITE_COMPOSITE_IDS_H_
#define KORVAN_RDF_CORE_COMPOSITE_COMPOSITE_IDS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hash/flat_hash_map.h"
#include "rdf-core/composite/composite_view.h"
#include "rdf-core/dataset/scan_vocabulary.h"
#include "rdf-core/terms/term_id.h"

namespace korvan::rdf_core {

// ---- One id ----

// The composite id of local term `term` of source `k`: (t, i, 0) for source 0, otherwise the
// entry of source k's local-to-composite map. A source index beyond `maps` (k > 0) or a term
// missing from the map is an internal error ("no entry found for key").
CompositeHandle composite_global_id_of_source_pair(const LocalToCompositeMaps& maps, size_t k,
                                                   LocalSlot term);
CompositeHandle composite_global_id_of_source_pair(const CompositeView& view, size_t k,
                                                   LocalSlot term);

// The local term of composite id `id` in source `k`, or nothing when source k holds no equal
// term. Source 0 answers (t, i) for ids of source word 0 only.
std::optional<LocalSlot> composite_localize_handle(const CompositeToLocalMaps& maps, size_t k,
                                                   CompositeHandle id);

// ---- Patterns and rows ----

// The local pattern of source `k` for a composite pattern (kind 2 unbound; graph kind 3 the
// default graph only), or nothing when a bound term is not held by the source or the graph
// cannot match. A source that keeps its graphs translates the graph like the other slots; a
// placed source turns a graph pattern that admits its placement into "any graph" and refuses
// every other one. A source index beyond the placements is an internal error.
std::optional<LocalQuadPattern> composite_localize_pattern(const CompositeView& view, size_t k,
                                                           const CompositePattern& pattern);

// The same translation under the name the scans use.
inline std::optional<LocalQuadPattern> composite_localize_quad(const CompositeView& view, size_t k,
                                                               const CompositePattern& pattern) {
  return composite_localize_pattern(view, k, pattern);
}

// The composite row of local row `row` of source `k`: each term through
// `composite_global_id_of_source_pair`, the default graph kept as kind 2, and the graph replaced
// by the source's placement when it has one (default-graph rows included). A source index beyond
// the placements is an internal error.
CompositeQuad composite_globalize_source_quad(const CompositeView& view, size_t k,
                                              const LocalQuad& row);

// ---- Delta views ----

// A delta-view local pattern in the delta dataset's own ids, or nothing: a native slot takes the
// delta id the base-to-delta map holds for it (nothing when absent), a delta slot keeps its id
// (nothing for id 0), unbound stays unbound; the graph likewise, "any graph" and "default graph
// only" unchanged. Every bound slot of the result has origin 1.
std::optional<LocalQuadPattern> composite_localize_pattern_hashed(
    const hash::FlatHashMap<uint32_t, uint32_t>& base_to_delta, const LocalQuadPattern& pattern);

// The scan input of a delta view's own dataset: the graph constraint and the subject, predicate
// and object ids (0 unbound).
struct DeltaPattern {
  GraphSelector graph;
  TermId s = kNoTerm, p = kNoTerm, o = kNoTerm;
  friend bool operator==(const DeltaPattern&, const DeltaPattern&) = default;
};

// `composite_localize_pattern_hashed` in the form of a delta-dataset scan input.
std::optional<DeltaPattern> delta_view_translate_pattern(
    const hash::FlatHashMap<uint32_t, uint32_t>& base_to_delta, const LocalQuadPattern& pattern);

// ---- Selections ----

// A selection's local pattern in the inner view's composite ids, or nothing: a bound subject,
// predicate or object must be a projected id (origin 0) inside the handle table with a handle;
// the graph "any graph" stays, "default graph only" and delta slots give nothing, a projected
// graph id gives its handle only when that handle is a selected graph.
std::optional<CompositePattern> composite_localize_pattern_dense(const SelectedSubset& selection,
                                                                 const LocalQuadPattern& pattern);
inline std::optional<CompositePattern> selected_source_inner_pattern(
    const SelectedSubset& selection, const LocalQuadPattern& pattern) {
  return composite_localize_pattern_dense(selection, pattern);
}

// The projected id of inner composite id `inner`. A missing id is the internal error "the
// projection closes over every handle a selected row reaches".
uint32_t composite_projected_handle_id(const SelectedSubset& selection, CompositeHandle inner);

// ---- Blank labels inside literals ----

// The label text (as written after "_:" inside a composite literal, possibly in escaped scoped
// form) moved into its composite scope: nothing when the scope maps to itself, otherwise "_:"
// and the escaped label in the new scope. A scope missing from the map is the internal error
// "no entry found for key".
std::optional<std::string> composite_rescope_blank_label(const ScopeMap& scope_map,
                                                         std::string_view label);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_COMPOSITE_COMPOSITE_IDS_H_
