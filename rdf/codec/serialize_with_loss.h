// Writing a frozen dataset in any syntax, with counts of what the syntax cannot carry.
//
// `serialize_dataset_counting_loss` materializes the dataset's statement set for the syntax,
// writes it through the syntax's writer and returns the text with three counts computed from
// the dataset and the syntax's capability flags: statement-layer rows dropped (reifier bindings
// and annotation rows of a syntax without triple terms), literals whose base direction is
// dropped, and rows of named graphs dropped by a single-graph syntax.
//
//   auto out = serialize_dataset_counting_loss(dataset, RdfSyntax::Turtle, std::nullopt);
//   out->named_graph_rows_dropped;   // quads, bindings and annotations outside the default graph
#ifndef KORVAN_RDF_CODEC_SERIALIZE_WITH_LOSS_H_
#define KORVAN_RDF_CODEC_SERIALIZE_WITH_LOSS_H_

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "iri/parsed_iri.h"
#include "lex/diagnostic.h"
#include "lex/text/output_sink.h"
#include "rdf-core/dataset/rdf_dataset.h"
#include "rdf/statements/parsed_statements.h"
#include "rdf/codec/syntax_table.h"

namespace korvan::rdf {

struct SerializedWithLoss {
  std::string bytes;
  uint64_t statement_rows_dropped = 0;
  uint64_t directional_literals_dropped = 0;
  uint64_t named_graph_rows_dropped = 0;
};

// The base of a serialization: none without a text; the parsed absolute IRI for a syntax that
// writes a base; validated and dropped for the others. A text that is no absolute IRI fails
// with the IRI error's code and "serialization base IRI `{base}` is unusable: {error}".
[[nodiscard]] std::expected<std::optional<iri::ParsedIri>, lex::RdfDiagnostic>
serialize_base_option(RdfSyntax syntax, std::optional<std::string_view> base);

// The serialize operation of the codec of `syntax` (codec_for_syntax): the Turtle family and
// HexTuples are written; a syntax without a writer in this build fails with
// "native-codec-serialize".
[[nodiscard]] std::expected<void, lex::RdfDiagnostic> codec_serialize(RdfSyntax syntax,
                                                                      const ParsedStatements& set,
                                                                      lex::BufferedSink& sink);

[[nodiscard]] std::expected<SerializedWithLoss, lex::RdfDiagnostic> serialize_dataset_counting_loss(
    const rdf_core::RdfDataset& dataset, RdfSyntax syntax, std::optional<std::string_view> base);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_CODEC_SERIALIZE_WITH_LOSS_H_
