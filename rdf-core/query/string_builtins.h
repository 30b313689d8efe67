// The SPARQL string built-ins UCASE, LCASE, STRLANG and STRDT over owned terms.
//
// Each takes its already evaluated arguments, nullptr standing for an argument whose own
// evaluation failed, and returns the new literal or nothing for an expression error; none of
// them reports a message.
//
//   sparql_ucase(&straße_de);                 // "STRASSE"@de
//   sparql_strlang(&chat, &en_gb);            // "chat"@en-gb
//   sparql_strdt(&twelve, &xsd_integer);      // "12"^^xsd:integer
//
// A string literal is one whose datatype is xsd:string, rdf:langString or rdf:dirLangString; a
// simple literal one whose datatype is exactly xsd:string. Results keep an input's language tag
// but never its base direction.
#ifndef KORVAN_RDF_CORE_QUERY_STRING_BUILTINS_H_
#define KORVAN_RDF_CORE_QUERY_STRING_BUILTINS_H_

#include <optional>
#include <string>
#include <string_view>

#include "rdf-core/terms/rdf_term.h"

namespace korvan::rdf_core {

// The parts of a string literal.
struct StringLiteralParts {
  std::string_view lexical_form;
  std::optional<std::string_view> language;
  std::optional<BaseDirection> direction;
};

// The parts of `term` when it is a string literal; nothing otherwise.
std::optional<StringLiteralParts> literal_as_string_parts(const RdfTerm& term);

// An rdf:langString literal with `language` and no direction, or without a language an
// xsd:string literal.
RdfTerm string_result_literal(std::string lexical_form, std::optional<std::string> language);

// UCASE and LCASE: the full Unicode case mappings (one character may become several; lower
// casing applies the final-sigma rule). The argument must be a string literal.
std::optional<RdfTerm> sparql_ucase(const RdfTerm* s);
std::optional<RdfTerm> sparql_lcase(const RdfTerm* s);

// STRLANG: `s` a simple literal, `tag` a string literal whose lexical form is a non-empty,
// well-formed BCP 47 tag; the result carries the tag lower-cased in ASCII.
std::optional<RdfTerm> sparql_strlang(const RdfTerm* s, const RdfTerm* tag);

// STRDT: `s` a simple literal, `datatype` an IRI that may type a literal without language and
// direction (every IRI but rdf:langString and rdf:dirLangString). The lexical form is not
// checked against the datatype.
std::optional<RdfTerm> sparql_strdt(const RdfTerm* s, const RdfTerm* datatype);

}  // namespace korvan::rdf_core

#endif  // KORVAN_RDF_CORE_QUERY_STRING_BUILTINS_H_
