// Carrier values from the terms of a statement set, and the size estimate made before the
// carrier tree is built.
//
// `jsonld_node_id` gives the id text of an IRI or blank node, `jsonld_term_value` the body of
// an IRI, blank node or literal, and `jsonld_triple_value` the body of a triple term, whose
// components are found by the term's triple key. Triple terms nest to any depth; both the
// conversion and the estimate walk them with an explicit stack.
//
//   WriterTerms terms(set);
//   CarrierTermBody body = KORVAN_TRY(jsonld_term_value(terms, row.object));
#ifndef KORVAN_RDF_JSONLD_WRITER_WRITER_TERMS_H_
#define KORVAN_RDF_JSONLD_WRITER_WRITER_TERMS_H_

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hash/flat_hash_map.h"
#include "rdf/jsonld/carrier/carrier_tree.h"
#include "rdf/jsonld/jsonld_diagnostic.h"
#include "rdf/statements/parsed_statements.h"
#include "rdf/statements/statement_set_from_dataset.h"

namespace korvan::rdf {

// A graph as a key: 0 for the default graph, else the graph's term index plus one, so the
// default graph orders first.
using GraphKey = uint64_t;

inline GraphKey graph_key(uint64_t has_graph, uint64_t graph) {
  return has_graph != 0 ? graph + 1 : 0;
}

// (reifier or subject, graph) -> (predicate, object) pairs of the annotation rows.
using AnnotationIndex =
    std::map<std::pair<uint64_t, GraphKey>, std::vector<std::pair<uint64_t, uint64_t>>>;

// The statement set with the lookups every conversion needs.
struct WriterTerms {
  explicit WriterTerms(const ParsedStatements& statements)
      : set(statements), components(triple_map_build(statements.triple_rows)) {}
  const ParsedStatements& set;
  // Triple key -> (subject, predicate, object), from the first row with that key.
  TripleMap components;
  AnnotationIndex annotations;

  const StatementTerm& term(uint64_t index) const;
};

// The id of an IRI ("its text") or blank node ("_:" and its label).
[[nodiscard]] JsonLdResult<std::string> jsonld_node_id(const WriterTerms& terms, uint64_t index);
// The body of an IRI, blank node or literal.
[[nodiscard]] JsonLdResult<CarrierTermBody> jsonld_term_value(const WriterTerms& terms,
                                                              uint64_t index);
// The body of any term: triple terms through their components, others as jsonld_term_value.
[[nodiscard]] JsonLdResult<CarrierTermBody> jsonld_value_body(const WriterTerms& terms,
                                                              uint64_t index);
// The triple term (subject, predicate, object) as a body.
[[nodiscard]] JsonLdResult<CarrierTermBody> jsonld_triple_value(const WriterTerms& terms,
                                                                uint64_t subject,
                                                                uint64_t predicate,
                                                                uint64_t object);
// The annotation node of `reifier` in `graph`: its id and its annotation rows there, in order.
[[nodiscard]] JsonLdResult<CarrierNode> jsonld_annotated_node(const WriterTerms& terms,
                                                              uint64_t reifier, GraphKey graph);

// ---- Estimate ----

struct CarrierEstimate {
  uint64_t rows = 0;
  uint64_t text = 0;
};

struct EstimateState {
  CarrierEstimate total;
  hash::FlatHashMap<uint64_t, CarrierEstimate> memo;
};

// Adds one occurrence of a term: its row and text, its datatype's and its components' costs.
[[nodiscard]] JsonLdResult<void> jsonld_estimate_term(EstimateState& state,
                                                      const WriterTerms& terms, uint64_t index);
// One row per annotation pair of (subject, graph), then the pair's two terms.
[[nodiscard]] JsonLdResult<void> jsonld_estimate_pairs(EstimateState& state,
                                                       const WriterTerms& terms, uint64_t subject,
                                                       GraphKey graph);
[[nodiscard]] JsonLdResult<void> estimate_add_row(EstimateState& state);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_JSONLD_WRITER_WRITER_TERMS_H_
