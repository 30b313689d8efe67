// The N-Triples and N-Quads line parser.
//
// One statement per line; RDF 1.2 triple terms `<<( s p o )>>`; language tags with a base
// direction after "--". Each line is cut into tokens by the SPARQL tokenizer and the tokens are
// turned into `ParsedTerm`s here; `parse_ntriples_lines_interned` first tries a one-pass reader
// of the common statement forms that interns straight from the text. The first failing line ends
// the parse with a diagnostic located at its line and column.
//
//   auto statements = parse_ntriples_lines(text, /*quads=*/false, /*first_line=*/1, bases);
#ifndef KORVAN_RDF_TURTLE_NTRIPLES_PARSER_H_
#define KORVAN_RDF_TURTLE_NTRIPLES_PARSER_H_

#include <cstdint>
#include <expected>
#include <functional>
#include <string_view>
#include <vector>

#include "iri/base_scope.h"
#include "lex/diagnostic.h"
#include "rdf/codec/load_batch.h"
#include "rdf/statements/parsed_statements.h"
#include "rdf/statements/statement_interner.h"

namespace korvan::rdf {

// The byte-order-mark refusal of a line.
extern const std::string_view kLineByteOrderMarkMessage;
// The refusal of a line without its terminating '.'.
extern const std::string_view kMissingTerminatorMessage;

// Parses the lines of `text` (the whole input or one chunk of it, whose first line is numbered
// `first_line`). `quads` admits a fourth term (N-Quads). Relative IRIs resolve against the
// innermost base of `bases`, which is only read.
[[nodiscard]] std::expected<std::vector<ParsedStatement>, lex::RdfDiagnostic> parse_ntriples_lines(
    std::string_view text, bool quads, uint64_t first_line, const iri::BaseStack& bases);

// As parse_ntriples_lines, handing each statement to `sink` as soon as its line is read (the
// statement may be moved from), so that no list of statements is built.
[[nodiscard]] std::expected<void, lex::RdfDiagnostic> parse_ntriples_lines_into(
    std::string_view text, bool quads, uint64_t first_line, const iri::BaseStack& bases,
    const std::function<void(ParsedStatement&)>& sink);

// As parse_ntriples_lines_into, interning every statement into `interner` as soon as its line
// is read. Lines in the common forms are read in one pass over their bytes with their terms
// interned straight from the text; the others go through the tokenizer. The statements, their
// terms, the term numbering and every error are those of parse_ntriples_lines.
[[nodiscard]] std::expected<void, lex::RdfDiagnostic> parse_ntriples_lines_interned(
    std::string_view text, bool quads, uint64_t first_line, const iri::BaseStack& bases,
    StatementInterner& interner);

// As parse_ntriples_lines_interned, interning into a load batch. False when the lines do not
// read as a batch: a line fails, a statement names a triple term or a term the dataset builder
// would refuse, or a broken invariant is met; the caller then reads the text the ordinary way,
// which reports the same error.
bool parse_ntriples_lines_batched(std::string_view text, bool quads, uint64_t first_line,
                                  const iri::BaseStack& bases, BatchInterner& batch);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_TURTLE_NTRIPLES_PARSER_H_
