// Resolving how a caller names a SHACL node expression, in all three forms: directly by its
// node, by a walk of predicates from a start node, or as an inline Turtle document. The answer is
// the expression node and the frozen dataset to read it in.
//
// An inline document is parsed with the shapes document's prefixes (handed to the parser as data,
// never pasted into the text) and base, and must have exactly one root blank node. Its statements
// are merged with the shapes dataset into a new dataset, every inline blank-node label prefixed
// with "expr" plus as many "_" as needed so that no shapes-graph label begins with the prefix.
// The shapes dataset is only read.
//
//   auto r = node_expr_selector_resolve(NodeExprInline{"[ sh:path ex:p ]"}, shapes, prefixes,
//                                       "http://e.org/");
//   if (r) r->first;   // _:expr<label>, read in r->second
#ifndef KORVAN_RDF_STATEMENTS_NODE_EXPR_INLINE_SELECTOR_H_
#define KORVAN_RDF_STATEMENTS_NODE_EXPR_INLINE_SELECTOR_H_

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "rdf-core/shapes/node_expr_selector.h"
#include "rdf-core/dataset/rdf_dataset.h"
#include "rdf-core/shapes/shapes_term.h"

namespace korvan::rdf {

// An inline document: Turtle text holding the expression as its one root blank node.
struct NodeExprInline {
  std::string turtle;
};

// The three ways of naming an expression node.
using NodeExprSelector = std::variant<rdf_core::ShapesTerm, rdf_core::NodeExprWalk, NodeExprInline>;

// The inline document does not parse, or the merged dataset does not build (one message: the
// build diagnostic's display text).
struct NodeExprInlineError {
  std::vector<std::string> messages;
  friend bool operator==(const NodeExprInlineError&, const NodeExprInlineError&) = default;
};

// The inline document does not have exactly one root blank node.
struct NodeExprInlineRootsError {
  uint64_t roots = 0;
  friend bool operator==(const NodeExprInlineRootsError&,
                         const NodeExprInlineRootsError&) = default;
};

using NodeExprSelectorError =
    std::variant<rdf_core::NodeExprWalkError, NodeExprInlineError, NodeExprInlineRootsError>;

// The shapes document's prefix table: (prefix name, namespace IRI) in the table's order.
using NodeExprPrefixes = std::span<const std::pair<std::string, std::string>>;

// The inline selector alone.
[[nodiscard]] std::expected<rdf_core::NodeExprResolution, NodeExprSelectorError>
node_expr_inline_resolve(const NodeExprInline& selector,
                         const std::shared_ptr<const rdf_core::RdfDataset>& shapes,
                         NodeExprPrefixes prefixes, std::optional<std::string_view> base);

// Any selector: node and walk as rdf-core resolves them (the prefix table and base unused),
// inline documents as above.
[[nodiscard]] std::expected<rdf_core::NodeExprResolution, NodeExprSelectorError>
node_expr_selector_resolve(const NodeExprSelector& selector,
                           const std::shared_ptr<const rdf_core::RdfDataset>& shapes,
                           NodeExprPrefixes prefixes, std::optional<std::string_view> base);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_STATEMENTS_NODE_EXPR_INLINE_SELECTOR_H_
