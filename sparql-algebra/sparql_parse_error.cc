#include "sparql-algebra/sparql_parse_error.h"

#include "lex/escape/quote.h"

namespace korvan::sparql_algebra {

std::optional<uint64_t> SparqlParseError::offset() const {
  switch (kind) {
    case SparqlParseErrorKind::Lex:
    case SparqlParseErrorKind::Syntax:
    case SparqlParseErrorKind::Arity:
      return byte;
    default:
      return std::nullopt;
  }
}

std::string sparql_parse_error_fmt(const SparqlParseError& error) {
  std::string out;
  switch (error.kind) {
    case SparqlParseErrorKind::Lex:
      out = "SPARQL lex error at byte " + std::to_string(error.byte) + ": " + error.message;
      break;
    case SparqlParseErrorKind::Syntax:
      out = "SPARQL syntax error at byte " + std::to_string(error.byte) + ": " + error.message;
      break;
    case SparqlParseErrorKind::Unsupported:
      out = "unsupported SPARQL construct: " + error.message +
            " is outside the SPARQL 1.2 query language this processor implements";
      break;
    case SparqlParseErrorKind::InvalidIri:
      out = "invalid IRI ";
      lex::append_quoted_text(out, error.iri);
      out += " in term position: ";
      out += error.message;
      break;
    case SparqlParseErrorKind::Arity:
      out = "SPARQL syntax error at byte " + std::to_string(error.byte) + ": <" + error.iri +
            "> takes " + error.message + ", not " + std::to_string(error.found);
      break;
  }
  return out;
}

}  // namespace korvan::sparql_algebra
