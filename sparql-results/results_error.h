// The error of the SPARQL results readers and writer, and the row of terms they read.
//
// `SparqlResultsError` is one of five variants, each with a message; its text puts one prefix per
// variant before the message:
//
//   SparqlResultsError::format("SPARQL-JSON: missing `head` object").to_string();
//   // "result format error: SPARQL-JSON: missing `head` object"
//
// A `ResultRow` holds one slot per declared variable, each an optional `ResultTerm` (absent:
// unbound).
#ifndef KORVAN_SPARQL_RESULTS_RESULTS_ERROR_H_
#define KORVAN_SPARQL_RESULTS_RESULTS_ERROR_H_

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lex/json/json_read.h"

namespace korvan::sparql_results {

struct SparqlResultsError {
  enum class Kind : uint8_t { MalformedTerm, Format, ProvenanceNamespace, Internal, Write };
  Kind kind = Kind::Format;
  std::string message;

  static SparqlResultsError format(std::string message) {
    return {Kind::Format, std::move(message)};
  }
  // The variant's prefix and the message: "malformed result term: ", "result format error: ",
  // "invalid provenance namespace: ", "internal error: ", "result write error: ".
  std::string to_string() const;
  bool operator==(const SparqlResultsError&) const = default;
};

// A JSON failure met while reading SPARQL-JSON: Format "SPARQL-JSON: " and the JSON error's text.
SparqlResultsError sparql_json_error_from_json(const lex::JsonError& error);

// One term of a result: an IRI, a blank node label, a literal, or a triple of three terms.
struct ResultTerm {
  enum class Kind : uint8_t { Iri, Blank, Literal, Triple } kind = Kind::Iri;
  std::string value;  // the IRI, the label or the lexical form
  std::optional<std::string> datatype;
  std::optional<std::string> language;
  std::optional<std::string> direction;
  std::shared_ptr<const std::array<ResultTerm, 3>> triple;
};

using ResultRow = std::vector<std::optional<ResultTerm>>;

// A row of `width` unbound slots.
inline ResultRow results_row_unbound(size_t width) { return ResultRow(width); }

}  // namespace korvan::sparql_results

#endif  // KORVAN_SPARQL_RESULTS_RESULTS_ERROR_H_
