// Owned terms of the constants a query writes: IRIs and literals of expressions, and the cells
// of VALUES blocks (which may also be blank nodes and triple terms nested to any depth).
//
//   RdfTerm t = convert_ground_term(values.bindings[0][0].value());
#ifndef KORVAN_SPARQL_EVAL_EXPR_GROUND_TERMS_H_
#define KORVAN_SPARQL_EVAL_EXPR_GROUND_TERMS_H_

#include "rdf-core/terms/rdf_term.h"
#include "sparql-algebra/ast/algebra.h"

namespace korvan::sparql_eval {

// The owned term of an IRI or literal constant (`iri_or_literal_to_owned`): an IRI copied, a
// literal as `literal_to_owned` makes it. Any other kind is a broken invariant.
rdf_core::RdfTerm iri_or_literal_to_owned(const sparql_algebra::GroundTerm& constant);

// The owned term of a VALUES cell (`convert_ground_term`), nested triple terms folded bottom-up
// without recursion. A blank node's label is decoded: an escaped label carries its scope, any
// other keeps its text with scope 0.
rdf_core::RdfTerm convert_ground_term(const sparql_algebra::GroundTerm& root);

}  // namespace korvan::sparql_eval

#endif  // KORVAN_SPARQL_EVAL_EXPR_GROUND_TERMS_H_
