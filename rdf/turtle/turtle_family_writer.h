// The writers of Turtle, TriG, N-Triples and N-Quads: a canonically ordered statement set
// written as text into a `BufferedSink`.
//
// Every statement is one line in N-Triples term syntax (IRIs relativized against the set's base
// when it has one); triple terms are written "<<( s p o )>>"; each reifier binding becomes the
// line "reifier <rdf:reifies> <<( s p o )>>"; the rows that only define triple terms are not
// written. Turtle adds "@base" (with a base) and the rdf: and xsd: prefixes, TriG "@base" and
// the rdf: prefix, writes "rdf:reifies" in prefixed form and groups consecutive statements of
// one graph into a block; declared graphs that hold nothing are written as "g {}".
//
//   lex::BufferedSink sink;
//   auto done = line_codec_serialize(RdfSyntax::NQuads, set, sink);   // sink.buffer(): text
#ifndef KORVAN_RDF_TURTLE_TURTLE_FAMILY_WRITER_H_
#define KORVAN_RDF_TURTLE_TURTLE_FAMILY_WRITER_H_

#include <expected>

#include "lex/diagnostic.h"
#include "lex/text/output_sink.h"
#include "rdf/statements/parsed_statements.h"
#include "rdf/codec/syntax_table.h"

namespace korvan::rdf {

// Writes `set` in `syntax` (Turtle, TriG, N-Triples or N-Quads; any other id is a broken
// invariant). Turtle and N-Triples refuse a row with a graph ("native-codec-serialize", "Turtle
// cannot serialize a named graph") before writing anything. A write error of the sink stays
// pending in the sink.
[[nodiscard]] std::expected<void, lex::RdfDiagnostic> line_codec_serialize(
    RdfSyntax syntax, const ParsedStatements& set, lex::BufferedSink& sink);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_TURTLE_TURTLE_FAMILY_WRITER_H_
