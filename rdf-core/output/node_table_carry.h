// Carrying terms of a frozen dataset into a serializer's node table.
//
// A serializer names every term it writes by the dense index of a node (node_table.h). The carry
// turns one dataset TermId into its node: an IRI, blank node or literal becomes the node of its
// key, and a triple term the node of its three part nodes, assembled after them over an explicit
// stack (term_fold.h), so nesting depth never recurses. Every carried TermId, triple terms
// included, is recorded in the table's TermId memo, so a term met again costs one lookup.
//
//   CodecNodeTable nodes = codec_node_table_new(dataset.term_count(), lex::LabelKind::XmlName);
//   std::expected<uint64_t, CodecError> node = term_closure_carry_into_nodes(dataset, id, nodes);
//
// The only failure is the codec error "native-codec-datatype-not-iri" of a literal whose datatype
// is not an IRI; the nodes carried before it stay in the table.
#ifndef KORVAN_RDF_CORE_OUTPUT_NODE_TABLE_CARRY_H_
#define KORVAN_RDF_CORE_OUTPUT_NODE_TABLE_CARRY_H_

#include <cstdint>
#include <expected>

#include "rdf-core/output/codec_term_set.h"
#include "rdf-core/output/node_table.h"
#include "rdf-core/dataset/rdf_dataset.h"
#include "rdf-core/terms/term_id.h"

namespace korvan::rdf_core {

// The node of dataset term `id`, nested triple terms included.
[[nodiscard]] std::expected<uint64_t, CodecError> term_closure_carry_into_nodes(
    const RdfDataset& dataset, TermId id, CodecNodeTable& nodes);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_OUTPUT_NODE_TABLE_CARRY_H_
