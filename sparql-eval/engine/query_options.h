// The records that travel with every preparation and run of a query and decide whether two
// preparations may share a plan: the per-call options, the names a run will already have bound,
// and the test that two parsed queries are the same query.
//
//   PreboundNames names = prebound_names_new({"b", "a", "b"}, false);  // a, b; flag clear
//   bool same = query_equality(parsed_once, parsed_again);
#ifndef KORVAN_SPARQL_EVAL_ENGINE_QUERY_OPTIONS_H_
#define KORVAN_SPARQL_EVAL_ENGINE_QUERY_OPTIONS_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lex/small_vector.h"
#include "sparql-algebra/ast/algebra.h"

namespace korvan::sparql_eval {

// The per-call options of a query (`QueryOptions`). Unset means the engine's defaults: no
// extension functions, no property-function prefixes, no registered relations or aggregates.
// A plan is prepared and evaluated under the same options.
struct QueryOptions {
  std::vector<std::string> extension_namespaces;
  std::vector<std::string> property_function_namespaces;
  std::vector<std::string> third_namespaces;  // empty on every call from Python
  std::string property_function_registry_identity;
  std::string aggregate_registry_identity;
};

// The variables a run has bound before evaluation (`PreboundNames`): names without the sigil,
// in ascending byte order without duplicates, and the pre-bound flag, which is set when the
// list is empty or when the caller sets it.
struct PreboundNames {
  lex::SmallVector<sparql_algebra::SharedStr, 8> names;
  bool flag = true;
};

PreboundNames prebound_names_new(std::span<const sparql_algebra::SharedStr> names, bool flag);

// Whether two parsed queries are the same query (`query_equality`): the same form, structurally
// equal patterns, equal CONSTRUCT templates (quad by quad) or DESCRIBE targets, the same base
// IRI and the same dataset clause.
bool query_equality(const sparql_algebra::Query& a, const sparql_algebra::Query& b);

}  // namespace korvan::sparql_eval

#endif  // KORVAN_SPARQL_EVAL_ENGINE_QUERY_OPTIONS_H_
