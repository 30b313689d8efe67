// Resolving how a caller names a SHACL node expression in a shapes graph: directly by its node,
// or by a walk of predicates from a start node, each step of which must reach exactly one
// value. The answer is the expression node and the shapes dataset it is read in.
//
//   NodeExprWalk walk{ShapesTerm::iri("http://e.org/shape"), {"http://e.org/expr"}};
//   auto r = node_expr_selector_resolve(walk, shapes);
//   if (!r) report(r.error());   // the step, its predicate and how many values it reached
#ifndef KORVAN_RDF_CORE_SHAPES_NODE_EXPR_SELECTOR_H_
#define KORVAN_RDF_CORE_SHAPES_NODE_EXPR_SELECTOR_H_

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "rdf-core/dataset/rdf_dataset.h"
#include "rdf-core/shapes/shapes_term.h"

namespace korvan::rdf_core {

// A walk: the start node and the predicate IRIs followed in order.
struct NodeExprWalk {
  ShapesTerm start;
  std::vector<std::string> predicates;
};

// A walk step that reached no value or several: the current node in N-Triples, the step's
// predicate, its 1-based number and the number of values reached.
struct NodeExprWalkError {
  std::string node;
  std::string predicate;
  uint64_t step = 0;
  uint64_t values = 0;
  friend bool operator==(const NodeExprWalkError&, const NodeExprWalkError&) = default;
};

using NodeExprResolution = std::pair<ShapesTerm, std::shared_ptr<const RdfDataset>>;

// The node selector: a clone of the node and a new reference to the shapes dataset.
NodeExprResolution node_expr_selector_resolve(const ShapesTerm& node,
                                              const std::shared_ptr<const RdfDataset>& shapes);

// The walk selector: each step follows its predicate from the current node over every graph
// (repeats across graphs counted); a step must reach exactly one value.
[[nodiscard]] std::expected<NodeExprResolution, NodeExprWalkError> node_expr_selector_resolve(
    const NodeExprWalk& walk, const std::shared_ptr<const RdfDataset>& shapes);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_SHAPES_NODE_EXPR_SELECTOR_H_
