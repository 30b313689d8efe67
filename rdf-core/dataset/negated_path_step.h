// One step of a negated property set over a frozen dataset: the neighbours of a node reached
// through any predicate outside an excluded set.
//
// A SPARQL negated property set `!(p1|p2)` steps from a node along every edge whose predicate
// is not excluded. Forward, the node is the subject and the neighbours are the objects; backward
// the other way round. The graphs searched are one graph constraint (any graph, the default
// graph, or one named graph) or a list of named graphs, scanned in list order.
//
//   NegatedStepContext context;
//   context.dataset = &d;                      // any graph
//   std::set<TermId> next;
//   path_negated_step_frozen(next, excluded, /*forward=*/true, node, context);

#ifndef KORVAN_RDF_CORE_DATASET_NEGATED_PATH_STEP_H_
#define KORVAN_RDF_CORE_DATASET_NEGATED_PATH_STEP_H_

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>

#include "rdf-core/dataset/quad_scan.h"
#include "rdf-core/dataset/rdf_dataset.h"
#include "rdf-core/terms/term_id.h"

namespace korvan::rdf_core {

struct NegatedStepContext {
  const RdfDataset* dataset = nullptr;
  // The graphs searched: `named_graphs` when given (each scanned as one named graph, in list
  // order), otherwise the constraint `mode` with `graph`.
  GraphMode mode = GraphMode::AllGraphs;
  TermId graph = kNoTerm;
  std::optional<std::span<const TermId>> named_graphs;
  // Asked once per row read, before the row is used, when set: false stops the step (the query
  // governor's poll and fuel charge). After a stop the remaining rows are read and discarded,
  // so what was collected before stays and the stop stays with whoever recorded it.
  std::function<bool()> admit_row;
};

// Adds to `result` every neighbour of `node` (the object of an edge from it when `forward`, the
// subject of an edge to it otherwise) through a predicate not in `excluded` (ascending predicate
// ids; none excludes nothing). A neighbour reached twice is added once.
void path_negated_step_frozen(std::set<TermId>& result,
                              std::optional<std::span<const TermId>> excluded, bool forward,
                              TermId node, const NegatedStepContext& context);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_DATASET_NEGATED_PATH_STEP_H_
