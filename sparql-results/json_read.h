// The head of a SPARQL JSON results document, read from a streaming `JsonCursor`.
//
// The results reader walks the document with a cursor instead of building it; for the first
// top-level member named "head" it calls `sparql_json_head_read` right after the member's ":".
// The head gives the variable names, or a deferred failure (a head that is not an object, a
// "vars" entry that is not a string) that the reader reports once the rest of the document has
// proved well formed; a JSON failure ends the read at once.
//
//   lex::JsonCursor cursor(text, lex::JsonLimits{});
//   ... json_next_member_name(cursor) gives "head" ...
//   auto head = sparql_json_head_read(cursor);   // Variables {"a", "b"} or Deferred
#ifndef KORVAN_SPARQL_RESULTS_JSON_READ_H_
#define KORVAN_SPARQL_RESULTS_JSON_READ_H_

#include <expected>
#include <string>
#include <variant>
#include <vector>

#include "lex/json/json_read.h"
#include "sparql-results/results_error.h"

namespace korvan::sparql_results {

struct HeadVariables {
  std::vector<std::string> names;
};
struct HeadDeferred {
  SparqlResultsError error;
};
using HeadOutcome = std::variant<HeadVariables, HeadDeferred>;

// Reads the head member's value (the cursor in state 0 before it) and leaves the cursor after it.
[[nodiscard]] std::expected<HeadOutcome, SparqlResultsError> sparql_json_head_read(
    lex::JsonCursor& cursor);

}  // namespace korvan::sparql_results

#endif  // KORVAN_SPARQL_RESULTS_JSON_READ_H_
