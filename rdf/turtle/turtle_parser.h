// The Turtle and TriG document parser (RDF 1.2).
//
// `turtle_parse_document` tokenizes the whole text once with the SPARQL tokenizer, then walks
// the tokens by recursive descent (nesting bounded at 128 levels) and produces the statements
// in emission order: three terms for the default graph, four inside a named graph block. It
// reads the directives `@prefix`/`PREFIX`, `@base`/`BASE`, `@version`/`VERSION`, TriG graph
// blocks, predicate-object lists, collections, blank-node property lists, triple terms
// `<<( s p o )>>`, reified triples `<< s p o ~ r >>`, reifiers and annotation blocks `{| |}`.
// The first error ends the parse with one located diagnostic.
//
// Blank nodes the grammar creates are labelled "gts_" and 26 base-32 digits of a per-document
// counter. When the document itself writes labels that begin with that prefix, the prefix
// gains leading underscores until it begins none of them, so a generated node never merges
// with a node the document names.
//
//   iri::BaseStack bases;  // empty: no base
//   std::vector<std::pair<std::string, std::string>> prefixes;
//   std::vector<ParsedTerm> graphs;
//   auto st = turtle_parse_document("@prefix ex: <urn:ex:> . ex:s ex:p ( 1 2 ) .", bases,
//                                   /*trig=*/false, prefixes, graphs);
#ifndef KORVAN_RDF_TURTLE_TURTLE_PARSER_H_
#define KORVAN_RDF_TURTLE_TURTLE_PARSER_H_

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "iri/base_scope.h"
#include "lex/diagnostic.h"
#include "rdf/statements/parsed_statements.h"

namespace korvan::rdf {

// The refusal of a document that begins with a byte order mark.
extern const std::string_view kDocumentByteOrderMarkMessage;

// The generated-label prefix and the label of counter `n` under it: the prefix, 13 zeros and
// 13 Crockford base-32 digits of `n`, most significant first.
inline constexpr std::string_view kBlankLabelPrefix = "gts_";
std::string counter_blank_label(std::string_view prefix, uint64_t n);

// Parses one document. `bases` is read and written back with the base in force at the end;
// `prefixes` is replaced by the declared prefixes (one pair per prefix, last namespace, in
// ascending byte order); `graph_names` is replaced by the names of the named graph blocks in
// the order they open. Both are written back on error too. `initial_prefixes` (name, namespace)
// are in force from the start, in order, as if declared before the text (a namespace resolved
// against the base; one that does not resolve fails the parse); the text may redeclare them, and
// they are not listed in `prefixes`.
[[nodiscard]] std::expected<std::vector<ParsedStatement>, lex::RdfDiagnostic> turtle_parse_document(
    std::string_view text, iri::BaseStack& bases, bool trig,
    std::vector<std::pair<std::string, std::string>>& prefixes,
    std::vector<ParsedTerm>& graph_names,
    std::span<const std::pair<std::string, std::string>> initial_prefixes = {});

// Receives each statement as it is parsed: subject, predicate, object and the graph name (null
// in the default graph), valid only during the call.
using TurtleStatementSink =
    std::function<void(const ParsedTerm&, const ParsedTerm&, const ParsedTerm&, const ParsedTerm*)>;

// As turtle_parse_document, handing the statements to `sink` in emission order instead of
// collecting them; after an error the statements handed over so far are to be dropped.
[[nodiscard]] std::expected<void, lex::RdfDiagnostic> turtle_parse_document_into(
    std::string_view text, iri::BaseStack& bases, bool trig,
    std::vector<std::pair<std::string, std::string>>& prefixes,
    std::vector<ParsedTerm>& graph_names,
    std::span<const std::pair<std::string, std::string>> initial_prefixes,
    const TurtleStatementSink& sink);

}  // namespace korvan::rdf

#endif  // KORVAN_RDF_TURTLE_TURTLE_PARSER_H_
