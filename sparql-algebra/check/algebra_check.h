// The validity check of query algebra, run before a query that did not come straight from the
// parser (or any query an engine is about to prepare) is used.
//
// `check_query_algebra` walks a whole `Query` once and refuses the first fault it meets: an
// invalid variable name, a relative or malformed IRI, an inconsistent literal, a duplicated
// output variable, a VALUES row of the wrong width, an inverted path range, a function call of
// the wrong identity or arity, or a non-distinguished variable where it would be observed. A
// refusal is a syntax error at offset 0; nothing in the query is changed. It also collects the
// IRIs of the user-defined functions the query calls:
//
//   std::set<std::string> custom;
//   if (auto refused = check_query_algebra(query, custom); !refused) {
//     sparql_parse_error_fmt(refused.error());
//     // "SPARQL syntax error at byte 0: relative IRI in query algebra"
//   }
#ifndef KORVAN_SPARQL_ALGEBRA_CHECK_ALGEBRA_CHECK_H_
#define KORVAN_SPARQL_ALGEBRA_CHECK_ALGEBRA_CHECK_H_

#include <expected>
#include <set>
#include <string>
#include <string_view>

#include "sparql-algebra/ast/algebra.h"
#include "sparql-algebra/sparql_parse_error.h"

namespace korvan::sparql_algebra {

using AlgebraCheck = std::expected<void, SparqlParseError>;

// Checks `query`; adds the IRI of every custom function call to `custom_functions` (what was
// added before a refusal stays).
[[nodiscard]] AlgebraCheck check_query_algebra(const Query& query,
                                               std::set<std::string>& custom_functions);

// The text parses as an IRI reference and has a scheme.
[[nodiscard]] AlgebraCheck check_algebra_iri(std::string_view iri);

// A variable passes the variable-name test, an IRI the IRI test.
[[nodiscard]] AlgebraCheck check_named_node_pattern(const NamedNodePattern& pattern);

// The datatype is an IRI, and the datatype, language tag and direction agree.
[[nodiscard]] AlgebraCheck check_algebra_literal(const AlgebraLiteral& literal);

// The name matches the SPARQL VARNAME production.
bool is_sparql_varname(std::string_view name);

// A name a variable of the algebra may have: a VARNAME, a non-distinguished name, or one of the
// parser's own hidden names (NUL "korvan_agg_" or NUL "korvan_group_" and a number).
bool is_algebra_variable_name(std::string_view name);

}  // namespace korvan::sparql_algebra

#endif  // KORVAN_SPARQL_ALGEBRA_CHECK_ALGEBRA_CHECK_H_
