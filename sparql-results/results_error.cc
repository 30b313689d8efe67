#include "sparql-results/results_error.h"

namespace korvan::sparql_results {

std::string SparqlResultsError::to_string() const {
  switch (kind) {
    case Kind::MalformedTerm:
      return "malformed result term: " + message;
    case Kind::Format:
      return "result format error: " + message;
    case Kind::ProvenanceNamespace:
      return "invalid provenance namespace: " + message;
    case Kind::Internal:
      return "internal error: " + message;
    case Kind::Write:
      return "result write error: " + message;
  }
  return message;
}

SparqlResultsError sparql_json_error_from_json(const lex::JsonError& error) {
  return SparqlResultsError::format("SPARQL-JSON: " + error.to_string());
}

}  // namespace korvan::sparql_results
