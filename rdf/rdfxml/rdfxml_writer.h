// Writing statement sets of the default graph as RDF/XML 1.2.
//
// The layout is flat and fixed: the XML declaration; one rdf:RDF root declaring rdf, xsd and one
// generated prefix (ns0, ns1 ... in the order the namespaces are met) for every other predicate
// namespace, the optional xml:base and rdf:version="1.2"; then one rdf:Description per subject
// (blank-node subjects first, each group in byte order of its IRI or label) holding one
// property element per statement in row order and, for a reifier, an rdf:reifies block with
// rdf:parseType="Triple". Triple-term objects are written inline the same way, to any depth,
// without recursion; a directional literal carries its:dir.
//
//   lex::BufferedSink sink;
//   if (auto done = serialize_rdfxml(set, sink); !done) report(done.error());
//
// Named graphs cannot be written: a set with a row in one is refused before anything is written.
// Text is escaped for XML 1.0 and a character XML 1.0 cannot carry is refused.
#ifndef KORVAN_RDF_RDFXML_RDFXML_WRITER_H_
#define KORVAN_RDF_RDFXML_RDFXML_WRITER_H_

#include <expected>
#include <string_view>
#include <utility>

#include "lex/diagnostic.h"
#include "lex/text/output_sink.h"
#include "rdf/statements/parsed_statements.h"

namespace korvan::rdf {

[[nodiscard]] std::expected<void, lex::RdfDiagnostic> serialize_rdfxml(const ParsedStatements& set,
                                                                       lex::BufferedSink& sink);

// The namespace and local part of a predicate IRI: the local part is the longest suffix that is
// an XML NCName. An IRI without one (ending in "/" or "#", or all name characters) is refused.
[[nodiscard]] std::expected<std::pair<std::string_view, std::string_view>, lex::RdfDiagnostic>
rdfxml_split_predicate(std::string_view iri);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_RDFXML_RDFXML_WRITER_H_
