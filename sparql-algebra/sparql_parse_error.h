// The error record of the SPARQL tokenizer and parsers, and its display text.
//
// `SparqlParseError` is what every SPARQL production returns on failure, and what the tokenizer
// returns to its other readers (Turtle, TriG, N-Triples, N-Quads, the rules language), so that
// all of them report lexical failures in the same words. Its display text
// (`sparql_parse_error_fmt`) is the message callers show:
//
//   SparqlParseError e = SparqlParseError::lex("empty language tag", 12);
//   sparql_parse_error_fmt(e);  // "SPARQL lex error at byte 12: empty language tag"
#ifndef KORVAN_SPARQL_ALGEBRA_SPARQL_PARSE_ERROR_H_
#define KORVAN_SPARQL_ALGEBRA_SPARQL_PARSE_ERROR_H_

#include <cstdint>
#include <optional>
#include <string>

namespace korvan::sparql_algebra {

enum class SparqlParseErrorKind : uint8_t {
  Lex = 0,
  Syntax = 1,
  Unsupported = 2,
  InvalidIri = 3,
  Arity = 4,
};

struct SparqlParseError {
  SparqlParseErrorKind kind = SparqlParseErrorKind::Lex;
  // Lex and Syntax: the reason; InvalidIri: the IRI's error message; Unsupported: the construct;
  // Arity: the expected arguments ("two arguments").
  std::string message;
  // InvalidIri: the IRI text; Arity: the function IRI.
  std::string iri;
  // Lex, Syntax and Arity: byte offset into the source text.
  uint64_t byte = 0;
  // Arity: the number of arguments found.
  uint64_t found = 0;

  static SparqlParseError lex(std::string message, uint64_t byte) {
    return {SparqlParseErrorKind::Lex, std::move(message), {}, byte, 0};
  }
  static SparqlParseError syntax(std::string message, uint64_t byte) {
    return {SparqlParseErrorKind::Syntax, std::move(message), {}, byte, 0};
  }

  // The byte offset the error carries, for the kinds that carry one.
  std::optional<uint64_t> offset() const;

  friend bool operator==(const SparqlParseError&, const SparqlParseError&) = default;
};

// The display text: "SPARQL lex error at byte {byte}: {message}", "SPARQL syntax error at byte
// {byte}: {message}", "unsupported SPARQL construct: {construct} is outside the SPARQL 1.2 query
// language this processor implements", "invalid IRI {iri} in term position: {message}" (the IRI
// in quoted debug form) or "SPARQL syntax error at byte {byte}: <{name}> takes {expected}, not
// {found}".
std::string sparql_parse_error_fmt(const SparqlParseError& error);

}  // namespace korvan::sparql_algebra

#endif  // KORVAN_SPARQL_ALGEBRA_SPARQL_PARSE_ERROR_H_
