// Where a non-distinguished variable may stand, and the name such a variable gets.
//
// A blank node of a query pattern is a non-distinguished variable of the algebra (its name
// begins with NUL 'b' 'g' 'p'). It may appear in triple patterns, VALUES, GRAPH and SERVICE
// names and paths, but algebra that observes it explicitly (projects it, binds it, groups by it,
// names it as an aggregate or UNFOLD output, reads it in an expression) cannot be written back as
// query text and is refused:
//
//   if (auto refused = algebra_check_serializable(pattern); !refused) {
//     sparql_parse_error_fmt(refused.error());
//     // "SPARQL syntax error at byte 0: a non-distinguished variable cannot be explicitly
//     observed"
//   }
#ifndef KORVAN_SPARQL_ALGEBRA_CHECK_OBSERVATION_H_
#define KORVAN_SPARQL_ALGEBRA_CHECK_OBSERVATION_H_

#include <expected>
#include <string_view>

#include "sparql-algebra/ast/algebra.h"
#include "sparql-algebra/sparql_parse_error.h"

namespace korvan::sparql_algebra {

inline constexpr std::string_view kObservedNonDistinguished =
    "a non-distinguished variable cannot be explicitly observed";

// The refusal of the checks over algebra: a syntax error at offset 0.
SparqlParseError algebra_refusal(std::string message);

// The rule for one node: an expression `Variable` or `Bound`, the variable of `Extend`, the
// projected variables, the GROUP BY variables and aggregate outputs of `Group`, and the outputs
// of `Unfold` must not be non-distinguished. Every other node passes.
[[nodiscard]] std::expected<void, SparqlParseError> check_node_observation(AlgebraNodeRef node);

// The rule applied to every node of `pattern`, EXISTS patterns included; of two refused siblings
// the later one is reported.
[[nodiscard]] std::expected<void, SparqlParseError> algebra_check_serializable(
    const GraphPattern& pattern);

// The non-distinguished variable that stands for the blank node `label`: NUL "bgp" "blank:" label.
SharedStr non_distinguished_variable_name(std::string_view label);

}  // namespace korvan::sparql_algebra

#endif  // KORVAN_SPARQL_ALGEBRA_CHECK_OBSERVATION_H_
