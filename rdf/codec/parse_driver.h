// The text parse driver: the one entry through which Turtle, TriG, N-Triples and N-Quads text
// becomes a `ParsedStatements` set.
//
// `text_parse_document` refuses the syntaxes that are not Turtle-family, enforces the position
// limits, runs the Turtle/TriG document parser or the N-Triples/N-Quads line parser (in
// parallel line chunks on the worker pool for line inputs of 1 MiB or more, with statements,
// order and error line numbers identical to a sequential parse), then interns every parsed term
// into the set: equal terms once, equal triple terms once with one defining triple row, and
// default-graph `rdf:reifies` statements whose object is a triple term folded into triple rows.
// A broken invariant inside a parser is reported as "native-codec-panic", never as a crash.
//
//   iri::BaseStack bases;
//   std::vector<std::pair<std::string, std::string>> prefixes;
//   auto set = text_parse_document(RdfSyntax::NTriples, text, bases, false, prefixes);
#ifndef KORVAN_RDF_CODEC_PARSE_DRIVER_H_
#define KORVAN_RDF_CODEC_PARSE_DRIVER_H_

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "iri/base_scope.h"
#include "lex/diagnostic.h"
#include "rdf/statements/parsed_statements.h"
#include "rdf/codec/syntax_table.h"

namespace korvan::rdf {

// Line inputs of at least this many bytes are parsed in parallel chunks.
inline constexpr size_t kLineParallelMinBytes = 1048576;

// Parses `text` in `syntax`. `bases` is the base stack (the Turtle/TriG parser writes back the
// base in force at the end); `prefixes` is replaced by the document's prefix declarations.
// `sequential` keeps the line parser on the calling thread. `initial_prefixes` are in force from
// the start of a Turtle/TriG text (see `turtle_parse_document`); the line syntaxes have none.
[[nodiscard]] std::expected<ParsedStatements, lex::RdfDiagnostic> text_parse_document(
    RdfSyntax syntax, std::string_view text, iri::BaseStack& bases, bool sequential,
    std::vector<std::pair<std::string, std::string>>& prefixes,
    std::span<const std::pair<std::string, std::string>> initial_prefixes = {});

// A chunk of whole lines of a line input, and the number of its first line.
struct LineChunk {
  std::string_view text;
  uint64_t first_line;
};

// Cuts `text` into chunks of whole lines, four per worker thread, each between 256 KiB and
// 4 MiB, and numbers their first lines.
std::vector<LineChunk> line_chunks(std::string_view text);

// The line parser over parallel chunks of `text`: the statements in input order, or the error
// of the earliest failing chunk.
[[nodiscard]] std::expected<std::vector<ParsedStatement>, lex::RdfDiagnostic>
parse_ntriples_parallel(std::string_view text, bool quads, const iri::BaseStack& bases);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_CODEC_PARSE_DRIVER_H_
