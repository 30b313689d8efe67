// The SPARQL 1.2 query parser: query text in, algebra (`Query`) out.
//
// The whole text is tokenized first; then the prologue (BASE, PREFIX, VERSION), the query form
// with its dataset clauses, WHERE group and solution modifiers, and a trailing VALUES block are
// read into the algebra of ast/algebra.h. Every refusal is a `SparqlParseError` positioned at a
// byte offset of the text; nothing is evaluated. No production recurses: nesting of groups,
// expressions, sub-SELECTs, paths, triple terms and collections lives on explicit stacks, so
// nesting depth is bounded by memory alone.
//
//   auto base = sparql_base_scope("http://example.org/");   // or sparql_base_scope(std::nullopt)
//   auto parsed = parse_sparql_query("SELECT * { ?s ?p ?o }", base, SparqlParseContext{});
//   if (!parsed) report(sparql_parse_error_fmt(parsed.error()));
//   const Query& query = parsed->query;
#ifndef KORVAN_SPARQL_ALGEBRA_PARSER_QUERY_PARSER_H_
#define KORVAN_SPARQL_ALGEBRA_PARSER_QUERY_PARSER_H_

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "iri/base_scope.h"
#include "sparql-algebra/ast/algebra.h"
#include "sparql-algebra/sparql_parse_error.h"

namespace korvan::sparql_algebra {

// What a caller tells the parser about the functions it knows.
struct SparqlParseContext {
  // A call IRI under one of these namespaces names one of the system's extension functions.
  std::vector<std::string> extension_namespaces;
  // A predicate IRI that begins with one of these is a property function.
  std::vector<std::string> property_fn_namespaces;
  // Predicate IRIs that are property functions, matched exactly.
  std::vector<std::string> registered_relations;
};

// The base scope a parse starts with, or the error found reading the caller's base option.
using SparqlBaseInput = std::expected<iri::BaseStack, SparqlParseError>;

// The base scope of a caller's base IRI option: empty without one; one absolute IRI otherwise,
// or the `InvalidIri` error of a base that is not one.
[[nodiscard]] SparqlBaseInput sparql_base_scope(std::optional<std::string_view> base_iri);

struct ParsedQuery {
  // Start and end byte offsets of the FROM / FROM NAMED clauses, when there are any.
  std::optional<std::pair<uint64_t, uint64_t>> dataset_clause_span;
  Query query;
  // The start offset of the first token after the prologue (the text length when none).
  uint64_t body_offset = 0;
};

[[nodiscard]] std::expected<ParsedQuery, SparqlParseError> parse_sparql_query(
    std::string_view text, const SparqlBaseInput& base, const SparqlParseContext& context);

// The same with an empty context, returning only the query.
[[nodiscard]] std::expected<Query, SparqlParseError> parse_sparql_query_fresh(
    std::string_view text, const SparqlBaseInput& base);

}  // namespace korvan::sparql_algebra

#endif  // KORVAN_SPARQL_ALGEBRA_PARSER_QUERY_PARSER_H_
