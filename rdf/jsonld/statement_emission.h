// Statements from the flattened node map of a JSON-LD document: node identifiers become subject
// and graph terms, types become rdf:type statements, values become object terms, lists become
// rdf:first/rdf:rest chains over generated blank nodes, triple terms become nested terms, and
// annotations become reifiers linked with rdf:reifies. Every identifier is checked the first
// time it is met; the first bad one ends the document.
//
// Statements go straight into a dataset builder as rows of term ids (the fold of
// codec_quads_into_dataset then makes reifier and annotation rows), so a statement costs no
// owned copy of its terms.
//
//   JsonLdEmissionState emission;
//   KORVAN_TRY(emit_node_statements(emission, node, 0));
//   auto dataset = jsonld_emission_into_dataset(std::move(emission));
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
#include "rdf-core/dataset/dataset_builder.h"
#include "rdf-core/dataset/rdf_dataset.h"
#include "rdf/codec/codec_quads.h"
#include "rdf/jsonld/carrier/carrier_tree.h"
#include "rdf/jsonld/jsonld_diagnostic.h"

namespace korvan::rdf {

struct JsonLdEmissionState {
  rdf_core::RdfDatasetBuilder builder;
  std::vector<CodecQuadRow> rows;
  // Blank-node labels (without "_:") the document uses; list nodes avoid them.
  hash::FlatHashSet<std::string> used_labels;
  uint64_t counter = 0;
  // IRIs (by term id) and language tags already checked: each is checked once per document.
  std::vector<bool> checked_iris;
  hash::FlatHashSet<std::string> checked_languages;
};

// Appends the statements of a node; `graph` is 0 for the default graph.
[[nodiscard]] JsonLdResult<void> emit_node_statements(JsonLdEmissionState& state,
                                                      const CarrierNode& node,
                                                      rdf_core::TermId graph);
// A blank node for "_:" identifiers (labels in the escaped form decoded and written safely),
// else an IRI.
[[nodiscard]] JsonLdResult<rdf_core::TermId> node_id_term(JsonLdEmissionState& state,
                                                          std::string_view id);
[[nodiscard]] JsonLdResult<rdf_core::TermId> carrier_term_to_codec_term(JsonLdEmissionState& state,
                                                                        const CarrierTermBody& body,
                                                                        rdf_core::TermId graph);

// Folds the emitted rows into the builder and freezes; a failure is the diagnostic's text.
[[nodiscard]] std::expected<std::shared_ptr<const rdf_core::RdfDataset>, std::string>
jsonld_emission_into_dataset(JsonLdEmissionState state);

CodecTerm codec_term_clone(const CodecTerm& term);

// Interns owned statements (an rdf:reifies statement whose object is a triple term becoming a
// reifier), folds them and freezes; a failure is the text of the diagnostic.
[[nodiscard]] std::expected<std::shared_ptr<const rdf_core::RdfDataset>, std::string>
jsonld_statements_into_dataset(const std::vector<CodecStatement>& statements);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_JSONLD_STATEMENT_EMISSION_H_
