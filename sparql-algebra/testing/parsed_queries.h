// Algebra trees parsed from query text for the tests of this component, with the prefix `:` bound
// to <http://e/>.
//
//   GraphPattern p = parsed("SELECT * { ?s :p ?o }");
#ifndef KORVAN_SPARQL_ALGEBRA_TESTING_PARSED_QUERIES_H_
#define KORVAN_SPARQL_ALGEBRA_TESTING_PARSED_QUERIES_H_

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "sparql-algebra/ast/algebra.h"
#include "sparql-algebra/parser/query_parser.h"

namespace korvan::sparql_algebra::testing {

// The pattern of the query; a query that does not parse fails the test and gives an empty BGP.
inline GraphPattern parsed(std::string_view text) {
  auto query = parse_sparql_query_fresh("PREFIX : <http://e/> " + std::string(text),
                                        sparql_base_scope(std::nullopt));
  EXPECT_TRUE(query.has_value()) << text;
  return query ? std::move(query->pattern) : GraphPattern(GraphPattern::Bgp{});
}

}  // namespace korvan::sparql_algebra::testing

#endif  // KORVAN_SPARQL_ALGEBRA_TESTING_PARSED_QUERIES_H_
