// Deep copies of algebra nodes and queries, made without recursion.
//
// A copy owns a fresh copy of every box and list of its source and shares every string with it
// (each `SharedStr` gains one reference). The copy can then be changed, moved into another tree
// or released without touching the source, which may be held elsewhere (a cached plan, a
// prepared query). Pending work is kept on an explicit stack, so a tree of any depth is copied in
// bounded native stack.
//
//   GraphPattern mine = copy_graph_pattern(prepared.pattern);
//   Query run = query_deep_copy(*shared_query);   // then substitute into `run`
//
// `owned_expression_copy` is the generic form: any node of any of the eight kinds, returned as
// an `AlgebraNode` of the same kind. The leaf copies copy one node that owns no other node; given
// an interior node they end the call with an internal failure.
#ifndef KORVAN_SPARQL_ALGEBRA_OWNED_OWNED_COPY_H_
#define KORVAN_SPARQL_ALGEBRA_OWNED_OWNED_COPY_H_

#include <cstdint>
#include <set>
#include <string>

#include "sparql-algebra/ast/algebra.h"

namespace korvan::sparql_algebra {

inline constexpr const char* kCopyKindSentence =
    "internal error: entered unreachable code: a copy is of the kind it copies";

// A deep copy of `node`, of the same kind.
AlgebraNode owned_expression_copy(AlgebraNodeRef node);

// The tag of a copy: a pattern's own variant number (below 30), or 30 for an expression, 31 a
// property path, 32 a triple pattern, 33 a term pattern, 34 a ground term, 35 a sort condition,
// 36 an aggregate.
uint32_t owned_copy_tag(const AlgebraNode& copy);

// Typed deep copies.
GraphPattern copy_graph_pattern(const GraphPattern& pattern);
Expression copy_expression(const Expression& expression);
PropertyPath copy_property_path(const PropertyPath& path);
TriplePattern copy_triple_pattern(const TriplePattern& triple);
TermPattern copy_term_pattern(const TermPattern& term);
GroundTerm copy_ground_term(const GroundTerm& term);
OrderExpression copy_order_expression(const OrderExpression& order);
AggregateExpression copy_aggregate_expression(const AggregateExpression& aggregate);
QuadPattern copy_quad_pattern(const QuadPattern& quad);

// Leaf copies: an expression that is a NamedNode, Literal, Variable or Bound ("only a leaf
// expression is copied shallowly" otherwise); a term pattern or ground term that is not a triple
// term ("only a leaf term is copied shallowly" otherwise).
Expression owned_expr_copy_leaf(const Expression& expression);
TermPattern owned_term_copy_leaf(const TermPattern& term);
GroundTerm owned_term_pattern_copy_leaf(const GroundTerm& term);

// A copy of a whole query: the same form, template, targets, dataset, base IRI and version, and a
// deep copy of its pattern.
Query query_deep_copy(const Query& query);

// Adds to `names` a fresh copy of the name of every variable the triple pattern mentions: the
// subject's and the object's (inside triple terms at any depth too) and the predicate when it is
// a variable. Names already in the set are kept as they are.
void triple_pattern_variable_names(const TriplePattern& triple, std::set<std::string>& names);

}  // namespace korvan::sparql_algebra

#endif  // KORVAN_SPARQL_ALGEBRA_OWNED_OWNED_COPY_H_
