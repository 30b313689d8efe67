#include "rdf-core/dataset/negated_path_step.h"

namespace korvan::rdf_core {

void path_negated_step_frozen(std::set<TermId>& result,
                              std::optional<std::span<const TermId>> excluded, bool forward,
                              TermId node, const NegatedStepContext& context) {
  const RdfDataset& d = *context.dataset;
  bool stopped = false;
  // One scan of the node's edges under one graph constraint.
  auto step = [&](GraphMode mode, TermId graph) {
    const TermId s = forward ? node : kNoTerm;
    const TermId o = forward ? kNoTerm : node;
    QuadMatches m = mode == GraphMode::AllGraphs
                        ? rdf_dataset_scan_index(d, 1, forward ? QuadOrder::SPOG : QuadOrder::OSP,
                                                 s, 0, o, mode, graph)
                        : rdf_dataset_scan_index(d, 2, forward ? QuadOrder::GSPO : QuadOrder::GOSP,
                                                 s, 0, o, mode, graph);
    while (const QuadRow* row = quad_matches_next(m)) {
      if (stopped) continue;
      if (context.admit_row && !context.admit_row()) {
        stopped = true;
        continue;
      }
      if (excluded && std::binary_search(excluded->begin(), excluded->end(), row->p)) continue;
      result.insert(forward ? row->o : row->s);
    }
  };
  if (context.named_graphs) {
    for (TermId g : *context.named_graphs) step(GraphMode::OneGraph, g);
  } else {
    step(context.mode, context.graph);
  }
}

}  // namespace korvan::rdf_core
