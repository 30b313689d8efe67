// The HexTuples codec: one statement per line, each line a JSON array of six strings (subject,
// predicate, value, datatype, language, graph).
//
// The datatype field says what the value is: "globalId" an IRI, "localId" a blank node, else
// the datatype IRI of a literal (rdf:langString with the language field for a language-tagged
// literal). Blank nodes are written "_:" and their label; the default graph is the empty string.
// The syntax has named graphs but no triple terms and no base direction.
//
// Reading resolves every IRI field against the base stack (a relative IRI with no base is
// refused) and stores the resolved IRI, so the dataset never holds a relative IRI. Reading stops
// at the first bad line and yields nothing of the document then.
//
//   CodecOptions options;   // no base
//   auto dataset = hextuples_parse(
//       R"(["http://e/s","http://e/p","v","","",""])" "\n", options);
//   lex::BufferedSink sink;
//   hextuples_serialize(statements, sink);   // sink.buffer(): the lines
#ifndef KORVAN_RDF_HEXTUPLES_HEXTUPLES_CODEC_H_
#define KORVAN_RDF_HEXTUPLES_HEXTUPLES_CODEC_H_

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "iri/base_scope.h"
#include "lex/diagnostic.h"
#include "lex/text/output_sink.h"
#include "rdf/codec/codec_quads.h"
#include "rdf/codec/parse_entry.h"
#include "rdf/statements/parsed_statements.h"

namespace korvan::rdf {

// The codec's name in its messages.
inline constexpr std::string_view kHexTuplesName = "HexTuples";

// Parses a whole HexTuples text (UTF-8, already validated) into a frozen dataset.
[[nodiscard]] DatasetResult hextuples_parse(std::string_view text, CodecOptions& options);

// Writes the statement set, in its order, one line per statement row and annotation row.
[[nodiscard]] std::expected<void, lex::RdfDiagnostic> hextuples_serialize(
    const ParsedStatements& set, lex::BufferedSink& sink);

// A subject or graph field: "_:" and a blank-node label, or an IRI.
[[nodiscard]] std::expected<CodecTerm, lex::RdfDiagnostic> hextuples_node(
    std::string_view text, const iri::BaseStack& bases);

// An IRI field resolved against the innermost base; failures keep the IRI error's code.
[[nodiscard]] std::expected<std::string, lex::RdfDiagnostic> hextuples_iri_check(
    std::string_view text, const iri::BaseStack& bases);

// The text of a subject or graph term: an IRI's value, or "_:" and a blank node's label.
[[nodiscard]] std::expected<std::string, lex::RdfDiagnostic> hextuples_node_text(
    const ParsedStatements& set, uint64_t index);

// Writes one statement row as one line; `line` is scratch space reused between rows.
[[nodiscard]] std::expected<void, lex::RdfDiagnostic> hextuples_write_row(
    const ParsedStatements& set, const StatementRow& row, lex::BufferedSink& sink,
    std::string& line);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_HEXTUPLES_HEXTUPLES_CODEC_H_
