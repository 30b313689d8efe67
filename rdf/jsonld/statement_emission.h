// Statements from the flattened node map of a JSON-LD document: node identifiers become subject
// and graph terms, types become rdf:type statements, values become object terms, lists become
// rdf:first/rdf:rest chains over generated blank nodes, and annotations become reifiers linked
// with rdf:reifies. Every identifier is checked here; the first bad one ends the document.
//
//   JsonLdEmissionState emission;
//   KORVAN_TRY(emit_node_statements(emission, node, std::nullopt));
//   auto dataset = jsonld_statements_into_dataset(emission.statements);
#ifndef KORVAN_RDF_JSONLD_STATEMENT_EMISSION_H_
#define KORVAN_RDF_JSONLD_STATEMENT_EMISSION_H_

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hash/flat_hash_map.h"
#include "rdf-core/dataset/rdf_dataset.h"
#include "rdf/codec/codec_quads.h"
#include "rdf/jsonld/carrier/carrier_tree.h"
#include "rdf/jsonld/jsonld_diagnostic.h"

namespace korvan::rdf {

struct JsonLdEmissionState {
  std::vector<CodecStatement> statements;
  // Blank-node labels (without "_:") the document uses; list nodes avoid them.
  hash::FlatHashSet<std::string> used_labels;
  uint64_t counter = 0;
};

[[nodiscard]] JsonLdResult<void> emit_node_statements(JsonLdEmissionState& state,
                                                      const CarrierNode& node,
                                                      const std::optional<CodecTerm>& graph);
// A blank node for "_:" identifiers (labels in the escaped form decoded and written safely),
// else an IRI.
[[nodiscard]] JsonLdResult<CodecTerm> node_id_term(std::string_view id);
// An IRI term; a relative reference or a text that is no IRI fails.
[[nodiscard]] JsonLdResult<CodecTerm> iri_term_from_text(std::string_view text);
[[nodiscard]] JsonLdResult<CodecTerm> carrier_term_to_codec_term(
    JsonLdEmissionState& state, const CarrierTermBody& body, const std::optional<CodecTerm>& graph);

CodecTerm codec_term_clone(const CodecTerm& term);

// Interns the statements (an rdf:reifies statement whose object is a triple term becoming a
// reifier), folds them and freezes; a failure is the text of the diagnostic.
[[nodiscard]] std::expected<std::shared_ptr<const rdf_core::RdfDataset>, std::string>
jsonld_statements_into_dataset(const std::vector<CodecStatement>& statements);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_JSONLD_STATEMENT_EMISSION_H_
