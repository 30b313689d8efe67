// TriX: the XML syntax for RDF datasets (media type "application/trix").
//
// `parse_trix` reads a <TriX> document of <graph> elements, each with an optional name (<uri> or
// <id>) before its <triple> elements of three terms (<uri>, <id>, <plainLiteral>,
// <typedLiteral>), in the TriX namespace or in none. `serialize_trix` writes a statement set as
// one <graph> per graph, the default graph first, then the named graphs by term id. TriX has no
// surface for triple terms and reifier bindings, which are refused, nor for base directions,
// which are dropped.
//
//   auto dataset = parse_trix(text, bases);
//   lex::BufferedSink sink;
//   auto done = serialize_trix(set, sink);
#ifndef KORVAN_RDF_TRIX_TRIX_CODEC_H_
#define KORVAN_RDF_TRIX_TRIX_CODEC_H_

#include <expected>
#include <string_view>

#include "iri/base_scope.h"
#include "lex/diagnostic.h"
#include "lex/text/output_sink.h"
#include "rdf/codec/parse_entry.h"
#include "rdf/statements/parsed_statements.h"

namespace korvan::rdf {

inline constexpr std::string_view kTrixCodecName = "TriX";
inline constexpr std::string_view kTrixNamespace = "http://www.w3.org/2004/03/trix/trix-1/";

// IRIs must be absolute; `bases` only names the base in the message of a relative one.
[[nodiscard]] DatasetResult parse_trix(std::string_view text, const iri::BaseStack& bases);

[[nodiscard]] std::expected<void, lex::RdfDiagnostic> serialize_trix(const ParsedStatements& set,
                                                                     lex::BufferedSink& sink);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_TRIX_TRIX_CODEC_H_
