#include "rdf-core/shapes/node_expr_selector.h"

#include "rdf-core/dataset/quad_scan.h"
#include "rdf-core/shapes/shapes_term_convert.h"
#include "rdf-core/shapes/shapes_text.h"

namespace korvan::rdf_core {

NodeExprResolution node_expr_selector_resolve(const ShapesTerm& node,
                                              const std::shared_ptr<const RdfDataset>& shapes) {
  return {ShapesTerm(node), shapes};
}

[[nodiscard]] std::expected<NodeExprResolution, NodeExprWalkError> node_expr_selector_resolve(
    const NodeExprWalk& walk, const std::shared_ptr<const RdfDataset>& shapes) {
  const TermTable& terms = shapes->terms();
  ShapesTerm current(walk.start);
  uint64_t step = 0;
  for (const std::string& predicate : walk.predicates) {
    ++step;
    std::vector<TermId> values;
    const TermId s = shapes_term_find_id(terms, current);
    const TermId p = shapes_term_find_id(terms, ShapesTerm::iri(predicate));
    if (s != kNoTerm && p != kNoTerm) {
      QuadMatches m =
          rdf_dataset_scan_index(*shapes, 2, QuadOrder::SPOG, s, p, 0, GraphMode::AllGraphs, 0);
      while (const QuadRow* q = quad_matches_next(m)) values.push_back(q->o);
    }
    if (values.size() != 1) {
      NodeExprWalkError error{{}, predicate, step, values.size()};
      shapes_term_write_ntriples(current, error.node);
      return std::unexpected(std::move(error));
    }
    current = term_id_to_shapes_term(terms, values[0]);
  }
  return NodeExprResolution{std::move(current), shapes};
}

}  // namespace korvan::rdf_core
