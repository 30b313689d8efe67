// Neighbour sets over the layered view of a mutable dataset, for property paths: the nodes one
// arc away from a node through a negated property set, or through any predicate (optionally
// only predicates whose IRI starts with a prefix). Every candidate quad is charged to the
// query governor first, so a long scan stops at the limits and on cancellation; after a stop
// nothing more is inserted and the set keeps what it held.
//
//   NeighbourCollection c;
//   c.view = &view;
//   c.governor = &governor;
//   std::set<LocalSlot> next;
//   negated_neighbours_layered(next, &excluded, node, /*forward=*/true, c);
#ifndef KORVAN_RDF_CORE_MUTABLE_LAYERED_NEIGHBOURS_H_
#define KORVAN_RDF_CORE_MUTABLE_LAYERED_NEIGHBOURS_H_

#include <atomic>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "rdf-core/mutable/delta_view.h"
#include "rdf-core/mutable/eval_view_terms.h"
#include "rdf-core/dataset/scan_vocabulary.h"

namespace korvan::rdf_core {

// One collection of neighbours: the view, the graphs searched (`graph`, a pattern graph slot,
// or each slot of `graphs` in list order when given), the governor, the optional profile
// counters with the current plan node, and the collection's own stop flag.
struct NeighbourCollection {
  const DeltaView* view = nullptr;
  LocalSlot graph = LocalSlot::unbound();
  std::optional<std::span<const LocalSlot>> graphs;
  GovernorState* governor = nullptr;
  std::span<std::atomic<uint64_t>> profile_counters;
  size_t plan_node = 0;
  // Only predicates whose IRI text begins with this prefix (collect steps only).
  std::optional<std::string> predicate_prefix;
  std::set<LocalSlot>* result = nullptr;  // the set the collect steps fill
  bool stopped = false;
};

// Consults the governor for one candidate; false when the candidate must be ignored (the
// collection has stopped).
bool neighbour_governor_check(NeighbourCollection& c);

// Adds to `result` the objects of the stored quads whose subject is `node` (forward) or the
// subjects of those whose object is `node` (backward), skipping predicates in `excluded`.
void negated_neighbours_layered(std::set<LocalSlot>& result, const std::set<LocalSlot>* excluded,
                                LocalSlot node, bool forward, NeighbourCollection& c);

// The per-quad steps of collecting neighbours through any predicate: after the governor check
// and the prefix filter, the quad's subject (respectively object) enters `c.result`.
void collect_subject_step(NeighbourCollection& c, const LocalQuad& quad);
void collect_object_step(NeighbourCollection& c, const LocalQuad& quad);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_MUTABLE_LAYERED_NEIGHBOURS_H_
